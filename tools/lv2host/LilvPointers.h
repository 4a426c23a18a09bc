#pragma once

// Owning pointers for the lilv objects a host creates, freed the lilv way.

#include <lilv/lilv.h>

#include <memory>

namespace tarnwick::lilv
{
struct WorldDeleter { void operator() (LilvWorld* w) const { lilv_world_free (w); } };
struct NodeDeleter { void operator() (LilvNode* n) const { lilv_node_free (n); } };
struct InstanceDeleter { void operator() (LilvInstance* i) const { lilv_instance_free (i); } };

using World = std::unique_ptr<LilvWorld, WorldDeleter>;
using Node = std::unique_ptr<LilvNode, NodeDeleter>;
using Instance = std::unique_ptr<LilvInstance, InstanceDeleter>;
} // namespace tarnwick::lilv
