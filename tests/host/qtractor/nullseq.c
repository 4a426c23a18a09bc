/*
 * An ALSA sequencer that is not there, for Qtractor on a machine without
 * /dev/snd/seq (a container, a build machine with no sound card). Qtractor
 * starts its session only when both its engines start, the MIDI one on the
 * ALSA sequencer; without a sequencer its audio engine never runs under
 * JACK, and it says so in a modal error box. Loaded with LD_PRELOAD, these
 * answer every snd_seq_* call Qtractor 0.9.31 makes with a handle, and none
 * reaches the kernel: a client with ports and queues of its own and no one
 * else in the graph. The opaque *_info structures are still those of the
 * real libasound, which needs no handle for them. The poll descriptor is
 * the read end of a pipe never written to, so that Qtractor's MIDI input
 * thread and its ALSA notifier sleep for good.
 *
 * The window test builds it at its start (Debian: gcc, libasound2-dev):
 *   cc -shared -fPIC -o libnullseq.so nullseq.c
 */
#include <alsa/asoundlib.h>
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct nullseq {
    int client;
    int pipe[2];
    int next_port;
    int next_queue;
};

#define NULLSEQ(handle) ((struct nullseq *)(handle))

static int next_client = 128;

int snd_seq_open(snd_seq_t **handle, const char *name, int streams, int mode)
{
    struct nullseq *seq = calloc(1, sizeof *seq);
    if (!seq)
        return -ENOMEM;
    if (pipe(seq->pipe) < 0) {
        int error = errno;
        free(seq);
        return -error;
    }
    seq->client = next_client++;
    *handle = (snd_seq_t *)seq;
    return 0;
}

int snd_seq_close(snd_seq_t *handle)
{
    if (handle) {
        close(NULLSEQ(handle)->pipe[0]);
        close(NULLSEQ(handle)->pipe[1]);
        free(handle);
    }
    return 0;
}

int snd_seq_client_id(snd_seq_t *handle) { return handle ? NULLSEQ(handle)->client : -EINVAL; }
int snd_seq_set_client_name(snd_seq_t *handle, const char *name) { return 0; }

int snd_seq_alloc_queue(snd_seq_t *handle) { return NULLSEQ(handle)->next_queue++; }
int snd_seq_free_queue(snd_seq_t *handle, int queue) { return 0; }
/* snd_seq_start_queue and snd_seq_stop_queue are macros around this. */
int snd_seq_control_queue(snd_seq_t *handle, int queue, int type, int value, snd_seq_event_t *event) { return 0; }
int snd_seq_get_queue_status(snd_seq_t *handle, int queue, snd_seq_queue_status_t *status)
{
    memset(status, 0, snd_seq_queue_status_sizeof());
    return 0;
}
int snd_seq_get_queue_tempo(snd_seq_t *handle, int queue, snd_seq_queue_tempo_t *tempo)
{
    memset(tempo, 0, snd_seq_queue_tempo_sizeof());
    return 0;
}
int snd_seq_set_queue_tempo(snd_seq_t *handle, int queue, snd_seq_queue_tempo_t *tempo) { return 0; }
int snd_seq_set_queue_timer(snd_seq_t *handle, int queue, snd_seq_queue_timer_t *timer) { return 0; }

int snd_seq_create_simple_port(snd_seq_t *handle, const char *name, unsigned int caps, unsigned int type)
{
    return NULLSEQ(handle)->next_port++;
}
int snd_seq_delete_simple_port(snd_seq_t *handle, int port) { return 0; }
/* Its own ports are there: Qtractor reads each back to set its time stamps. */
int snd_seq_get_port_info(snd_seq_t *handle, int port, snd_seq_port_info_t *info)
{
    memset(info, 0, snd_seq_port_info_sizeof());
    snd_seq_port_info_set_client(info, NULLSEQ(handle)->client);
    snd_seq_port_info_set_port(info, port);
    return 0;
}
int snd_seq_set_port_info(snd_seq_t *handle, int port, snd_seq_port_info_t *info) { return 0; }

/* No one else: no other client, port or subscriber. */
int snd_seq_get_any_client_info(snd_seq_t *handle, int client, snd_seq_client_info_t *info) { return -ENOENT; }
int snd_seq_get_any_port_info(snd_seq_t *handle, int client, int port, snd_seq_port_info_t *info) { return -ENOENT; }
int snd_seq_query_next_client(snd_seq_t *handle, snd_seq_client_info_t *info) { return -ENOENT; }
int snd_seq_query_next_port(snd_seq_t *handle, snd_seq_port_info_t *info) { return -ENOENT; }
int snd_seq_query_port_subscribers(snd_seq_t *handle, snd_seq_query_subscribe_t *subscribers) { return -ENOENT; }
int snd_seq_subscribe_port(snd_seq_t *handle, snd_seq_port_subscribe_t *subscription) { return 0; }
int snd_seq_unsubscribe_port(snd_seq_t *handle, snd_seq_port_subscribe_t *subscription) { return 0; }

/* Events go nowhere, and none come. */
int snd_seq_event_output(snd_seq_t *handle, snd_seq_event_t *event) { return 0; }
int snd_seq_event_output_direct(snd_seq_t *handle, snd_seq_event_t *event) { return 0; }
int snd_seq_drain_output(snd_seq_t *handle) { return 0; }
int snd_seq_drop_output(snd_seq_t *handle) { return 0; }
int snd_seq_drop_input(snd_seq_t *handle) { return 0; }
int snd_seq_remove_events(snd_seq_t *handle, snd_seq_remove_events_t *which) { return 0; }
int snd_seq_free_event(snd_seq_event_t *event) { return 0; }
int snd_seq_event_input(snd_seq_t *handle, snd_seq_event_t **event)
{
    if (event)
        *event = NULL;
    return -EAGAIN;
}
int snd_seq_event_input_pending(snd_seq_t *handle, int fetch) { return 0; }
int snd_seq_poll_descriptors_count(snd_seq_t *handle, short events) { return 1; }
int snd_seq_poll_descriptors(snd_seq_t *handle, struct pollfd *descriptors, unsigned int space, short events)
{
    if (space < 1)
        return 0;
    descriptors[0].fd = NULLSEQ(handle)->pipe[0];
    descriptors[0].events = POLLIN;
    descriptors[0].revents = 0;
    return 1;
}
