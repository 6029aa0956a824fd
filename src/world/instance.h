// One live instance of an object in a room.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/variables.h"
#include "world/box_lane.h"
#include "world/instance_pool.h"

namespace tb {

class CObject;

// The box an instance gets when it has no mask sprite.
constexpr int32_t kNoBox = -100000;

// Fields are named after the built-in variables that expose them and start at the values an
// instance has when created for an object index that names no object. Setting the object,
// the sprite and the coupled motion fields is the instance operations' job, not done here.
// The instance's own variable list joins these fields together with the variable store.
//
// The fields are laid out for the walks of the step, a cache line each: what remembering
// positions and moving read; what every event walk, the removal, the depth sort and the
// animation read; the box with the link to its copy in the room, and the rest of what moving
// (when the instance does move) and the collision tests read; the variable list and the id;
// the alarms. Instances made with new live in the instance pool.
struct alignas(64) CInstance {
    // --- positions and motion
    double x = 0;
    double y = 0;
    double xprevious = 0;
    double yprevious = 0;
    double hspeed = 0;
    double vspeed = 0;
    double path_position = 0;
    double path_positionprevious = 0;
    // --- read by every walk
    double image_index = 0;
    double image_speed = 1;
    double depth = 0;
    double friction = 0;
    double gravity = 0;
    int32_t object_index = 0;
    int32_t sprite_index = 0;
    int32_t mask_index = 0;
    int32_t path_index = -1;
    bool destroyed = false;    // waiting for removal at the end of the step
    bool deactivated = false;  // to be moved to, or lying in, the room's inactive list
    bool solid = false;
    bool precise = false;
    bool visible = false;
    bool persistent = false;
    // --- the box, and the rest of what moving and the collision tests read
    int32_t bbox_left = kNoBox;
    int32_t bbox_top = kNoBox;
    int32_t bbox_right = kNoBox;
    int32_t bbox_bottom = kNoBox;
    BoxLink box_link;  // the box's entry in the room's compact array (SyncBox)
    double image_angle = 0;
    double speed = 0;
    double image_xscale = 1;
    double image_yscale = 1;
    // --- the variables, then the alarms
    CVariableList variables;  // the instance's own variables
    int32_t id = 0;
    int32_t timeline_index = -1;
    double image_alpha = 1;
    std::array<int32_t, 12> alarm{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t image_blend = 0xFFFFFF;
    int32_t path_endaction = 0;
    double xstart = 0;
    // --- the rest
    double ystart = 0;
    double gravity_direction = 270;
    double path_speed = 0;
    double path_scale = 1;
    double path_orientation = 0;
    double path_xorigin = 0;
    double path_yorigin = 0;
    double timeline_position = 0;
    double timeline_speed = 1;
    std::string creation_code;  // run when the room starts
    double direction = 0;
    // Looked up from object_index; null when the index names no object. Not owned.
    const CObject* object = nullptr;

    bool operator==(const CInstance&) const = default;

    // Every instance made with new lives in the instance pool.
    static void* operator new(size_t size) { return instance_pool::Allocate(size); }
    static void operator delete(void* p) { instance_pool::Free(p); }
};

// Writes the instance's box and destroyed flag to its entry in the room's compact array: every
// change of either goes through here.
inline void SyncBox(const CInstance& inst) {
    if (BoxLane* lane = inst.box_link.lane)
        lane->Write(inst.box_link.slot, {inst.bbox_left, inst.bbox_top, inst.bbox_right,
                                         inst.bbox_bottom, uint8_t(!inst.destroyed), 0});
}

// Asks for the lines a walk reads of an instance it reaches a few turns later (positions and
// flags), so that the walk does not wait for memory. Any address may be given.
inline void PrefetchWalked(const CInstance* inst) {
    __builtin_prefetch(inst);
    __builtin_prefetch(reinterpret_cast<const char*>(inst) + 64);
}
// The same with the box, for walks that move instances or test boxes.
inline void PrefetchMoved(const CInstance* inst) {
    PrefetchWalked(inst);
    __builtin_prefetch(reinterpret_cast<const char*>(inst) + 128);
}
// Only the lines the collision tests read of an instance: its flags and its box.
inline void PrefetchTested(const CInstance* inst) {
    __builtin_prefetch(reinterpret_cast<const char*>(inst) + 64);
    __builtin_prefetch(reinterpret_cast<const char*>(inst) + 128);
}
// The same with the variable list, for walks that run events.
inline void PrefetchDispatched(const CInstance* inst) {
    PrefetchMoved(inst);
    __builtin_prefetch(&inst->variables);
}
// How many turns ahead the walks ask.
constexpr size_t kWalkAhead = 12;

}  // namespace tb
