"""What the window tests share in reporting: each check passed prints its
line, each failure "FAIL: ..." and is counted, and at each failure the test
keeps its pictures of the screen."""
import os


class Check:
    """Counts failures; at each, `keep_pictures` is called with the
    failure's number and a path maker in the artefacts folder."""

    def __init__(self, artefacts, keep_pictures):
        self.artefacts, self.failures, self.keep_pictures = artefacts, 0, keep_pictures

    def path(self, name):
        return os.path.join(self.artefacts, name)

    def fail(self, message):
        print(f"FAIL: {message}", flush=True)
        self.failures += 1
        try:
            self.keep_pictures(self.failures, self.path)
        except Exception as error:  # a picture must not hide the failure
            print(f"(no picture of the screen: {error})", flush=True)

    def that(self, condition, passed, failed):
        if condition:
            print(passed, flush=True)
        else:
            self.fail(failed)
        return condition
