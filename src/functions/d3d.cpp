// 3D mode and models: the mode and render states, the camera, the world transform and its
// stack, lights, the 3D primitive builder, the six shapes and the model table. Without
// graphics every function does nothing and returns 0.
#include "graphics/d3d.h"

#include <string>

#include "dialogs/dialogs.h"
#include "functions/arguments.h"
#include "functions/dialog_requests.h"
#include "functions/register.h"
#include "graphics/d3d_shapes.h"
#include "graphics/graphics.h"
#include "runner/runner.h"
#include "script/errors.h"
#include "script/registry.h"

namespace tb {

namespace {

using Args = const RValue*;

// Declares each script function with the shared signature. The [[maybe_unused]] marks let bodies
// ignore the runner, the result or the arguments without warnings. The two instance pointers and
// the int are never named, so no function here reads them.
#define D3D_FN(name)                                                   \
    void name([[maybe_unused]] Runner& r, CInstance*, CInstance*, int, \
              [[maybe_unused]] RValue& result, [[maybe_unused]] Args a)

// Script truth test: a value is on when it is at least 0.5. So 0.5 and 1 are on, while 0.49, 0 and
// any negative value are off.
bool On(const RValue& v) {
    return Number(v) >= 0.5;
}

// Reads three consecutive arguments starting at index at as x, y and z. For example, V3(a, 3)
// takes a[3], a[4] and a[5], so the caller must have two more arguments after that index.
Vec3 V3(Args a, int at) {
    return {Number(a[at]), Number(a[at + 1]), Number(a[at + 2])};
}

// Takes a colour argument as an integer and turns it into the unsigned 32-bit value the device
// calls take.
uint32_t Color(const RValue& v) {
    return uint32_t(Int(v));
}

// Builds the device colour from the current draw colour and draw alpha. Every vertex without a
// colour argument and all six shapes use it.
uint32_t DrawArgb(const Graphics& g) {
    return DeviceColor(g.draw.ColorBgr(), g.draw.alpha);
}

// --- mode and render states

D3D_FN(d3d_start) {
    // Nearly every function here begins with this device check. Without a device, the result is
    // left as it came in and no graphics state changes.
    if (!r.graphics.device.Exists()) return;
    // The result reports whether the device is in 3D mode after the attempt, not whether SetMode3D
    // succeeded, so the two can differ.
    if (!SetMode3D(r.graphics, true)) ShowMessageBox(r, "Failed to use 3D mode.", "", "OK", "");
    result.SetReal(r.graphics.device.Is3DMode() ? 1 : 0);
}

D3D_FN(d3d_end) {
    if (!r.graphics.device.Exists()) return;
    // Unlike d3d_start, the result here is SetMode3D's own success as 1 or 0. The message box
    // appears before the result is set.
    const bool ok = SetMode3D(r.graphics, false);
    if (!ok) ShowMessageBox(r, "Failed to use 3D mode.", "", "OK", "");
    result.SetReal(ok ? 1 : 0);
}

D3D_FN(d3d_set_perspective) {
    if (r.graphics.device.Exists()) SetPerspective(r.graphics, On(a[0]));
}

D3D_FN(d3d_set_hidden) {
    if (r.graphics.device.Exists()) r.graphics.device.SetDepthTest(On(a[0]));
}

D3D_FN(d3d_set_depth) {
    if (r.graphics.device.Exists()) r.graphics.device.SetDepth(Number(a[0]));
}

D3D_FN(d3d_set_lighting) {
    if (r.graphics.device.Exists()) r.graphics.device.SetLighting(On(a[0]));
}

D3D_FN(d3d_set_shading) {
    if (r.graphics.device.Exists()) r.graphics.device.SetShading(On(a[0]));
}

D3D_FN(d3d_set_fog) {
    // Passes the on flag, the colour and then two numbers narrowed to float, in argument order
    // a[2] then a[3].
    if (r.graphics.device.Exists())
        r.graphics.device.SetFog(On(a[0]), Color(a[1]), float(Number(a[2])), float(Number(a[3])));
}

D3D_FN(d3d_set_culling) {
    if (r.graphics.device.Exists()) r.graphics.device.SetCulling(On(a[0]));
}

// --- the primitive builder

D3D_FN(d3d_primitive_begin) {
    // The primitive kind is a[0] as an integer. Here -1 is the texture for an untextured
    // primitive; the textured form passes a[1] instead.
    if (r.graphics.device.Exists()) r.graphics.d3d.builder.Begin(Int(a[0]), -1);
}

D3D_FN(d3d_primitive_begin_texture) {
    if (r.graphics.device.Exists()) r.graphics.d3d.builder.Begin(Int(a[0]), Int(a[1]));
}

D3D_FN(d3d_primitive_end) {
    if (!r.graphics.device.Exists()) return;
    // Only End receives an output bound to the graphics; Begin and Vertex get none. So the device
    // receives builder primitives only through this call.
    DeviceOutput out(r.graphics);
    r.graphics.d3d.builder.End(out);
}

// A builder vertex: normal at a[n] (or none when n < 0), texture at a[t], colour at a[c].
void Vertex(Runner& r, Args a, int n, int t, int c) {
    if (!r.graphics.device.Exists()) return;
    Graphics& g = r.graphics;
    // An explicit colour takes two slots: the colour at a[c] and its alpha at a[c + 1]. With c <
    // 0, the current draw colour and alpha are used instead.
    const uint32_t argb = c < 0 ? DrawArgb(g) : DeviceColor(Color(a[c]), Number(a[c + 1]));
    // Position is always a[0] to a[2]. The optional parts follow it in the order normal, texture,
    // colour, which fixes the indices the callers below pass.
    const Vec3 p = V3(a, 0);
    // Without a normal the vertex gets the zero vector; without texture, both texture coordinates
    // are 0.
    const Vec3 normal = n < 0 ? Vec3{} : V3(a, n);
    const double u = t < 0 ? 0 : Number(a[t]), v = t < 0 ? 0 : Number(a[t + 1]);
    g.d3d.builder.Vertex(MakeLitVertex(p.x, p.y, p.z, normal.x, normal.y, normal.z, argb, u, v));
}

D3D_FN(d3d_vertex) {
    Vertex(r, a, -1, -1, -1);
}
// The colour sits at a[3] and its alpha at a[4], making five arguments.
D3D_FN(d3d_vertex_color) {
    Vertex(r, a, -1, -1, 3);
}
D3D_FN(d3d_vertex_texture) {
    Vertex(r, a, -1, 3, -1);
}
D3D_FN(d3d_vertex_texture_color) {
    Vertex(r, a, -1, 3, 5);
}
D3D_FN(d3d_vertex_normal) {
    Vertex(r, a, 3, -1, -1);
}
D3D_FN(d3d_vertex_normal_color) {
    Vertex(r, a, 3, -1, 6);
}
D3D_FN(d3d_vertex_normal_texture) {
    Vertex(r, a, 3, 6, -1);
}
// Trace of the largest form: position a[0] to a[2], normal a[3] to a[5], texture a[6] and a[7],
// colour a[8] and alpha a[9]. That is ten arguments in all, as registered.
D3D_FN(d3d_vertex_normal_texture_color) {
    Vertex(r, a, 3, 6, 8);
}

// --- shapes: x1, y1, z1, x2, y2, z2, texid, hrepeat, vrepeat (, closed, steps)

ShapeBox BoxOf(Args a) {
    // The six corner values a[0] to a[5], in the order the section header lists them.
    return {Number(a[0]), Number(a[1]), Number(a[2]), Number(a[3]), Number(a[4]), Number(a[5])};
}

template <class F>
void Shape(Runner& r, F draw) {
    // Shared path of the six shapes. Each gets the builder, an output bound to the graphics for
    // this call and the current draw colour, so no shape takes a colour argument. The lambda
    // captures the argument pointer and is run only within this call.
    if (!r.graphics.device.Exists()) return;
    Graphics& g = r.graphics;
    DeviceOutput out(g);
    draw(g.d3d.builder, out, DrawArgb(g));
}

D3D_FN(d3d_draw_block) {
    Shape(r, [a](Builder3D& b, PrimitiveOutput& out, uint32_t c) {
        // After the box come the texture id a[6] as an integer and the two repeat values a[7] and
        // a[8].
        ShapeBlock(b, out, BoxOf(a), Int(a[6]), Number(a[7]), Number(a[8]), c);
    });
}
D3D_FN(d3d_draw_cylinder) {
    Shape(r, [a](Builder3D& b, PrimitiveOutput& out, uint32_t c) {
        // Cylinder and cone add a closed flag at a[9], read with the 0.5 rule, and a step count at
        // a[10], for eleven arguments.
        ShapeCylinder(b, out, BoxOf(a), Int(a[6]), Number(a[7]), Number(a[8]), On(a[9]), Int(a[10]),
                      c);
    });
}
D3D_FN(d3d_draw_cone) {
    Shape(r, [a](Builder3D& b, PrimitiveOutput& out, uint32_t c) {
        ShapeCone(b, out, BoxOf(a), Int(a[6]), Number(a[7]), Number(a[8]), On(a[9]), Int(a[10]), c);
    });
}
D3D_FN(d3d_draw_ellipsoid) {
    Shape(r, [a](Builder3D& b, PrimitiveOutput& out, uint32_t c) {
        // The ellipsoid has no closed flag; its step count is a[9], so it takes ten arguments.
        ShapeEllipsoid(b, out, BoxOf(a), Int(a[6]), Number(a[7]), Number(a[8]), Int(a[9]), c);
    });
}
D3D_FN(d3d_draw_wall) {
    Shape(r, [a](Builder3D& b, PrimitiveOutput& out, uint32_t c) {
        ShapeWall(b, out, BoxOf(a), Int(a[6]), Number(a[7]), Number(a[8]), c);
    });
}
D3D_FN(d3d_draw_floor) {
    Shape(r, [a](Builder3D& b, PrimitiveOutput& out, uint32_t c) {
        ShapeFloor(b, out, BoxOf(a), Int(a[6]), Number(a[7]), Number(a[8]), c);
    });
}

// --- camera

D3D_FN(d3d_set_projection) {
    // Three vectors from a[0] to a[2], a[3] to a[5] and a[6] to a[8], making nine arguments.
    if (r.graphics.device.Exists()) LookAt(r.graphics, V3(a, 0), V3(a, 3), V3(a, 6));
}

D3D_FN(d3d_set_projection_ext) {
    if (r.graphics.device.Exists())
        ProjectionExt(r.graphics, V3(a, 0), V3(a, 3), V3(a, 6), Number(a[9]), Number(a[10]),
                      Number(a[11]), Number(a[12]));
}

D3D_FN(d3d_set_projection_ortho) {
    if (r.graphics.device.Exists())
        ProjectionOrtho(r.graphics, Number(a[0]), Number(a[1]), Number(a[2]), Number(a[3]),
                        Number(a[4]));
}

D3D_FN(d3d_set_projection_perspective) {
    if (r.graphics.device.Exists())
        ProjectionPerspective(r.graphics, Number(a[0]), Number(a[1]), Number(a[2]), Number(a[3]),
                              Number(a[4]));
}

// --- world transform

void Set(Runner& r, const Matrix4& m) {
    // The set functions hand their matrix to TransformSet through Set, and the add functions hand
    // theirs to TransformAdd through Add. Both do nothing without a device.
    if (r.graphics.device.Exists()) TransformSet(r.graphics, m);
}
void Add(Runner& r, const Matrix4& m) {
    if (r.graphics.device.Exists()) TransformAdd(r.graphics, m);
}

D3D_FN(d3d_transform_set_identity) {
    Set(r, IdentityMatrix());
}
D3D_FN(d3d_transform_set_translation) {
    Set(r, TranslationMatrix(Number(a[0]), Number(a[1]), Number(a[2])));
}
D3D_FN(d3d_transform_set_scaling) {
    Set(r, ScalingMatrix(Number(a[0]), Number(a[1]), Number(a[2])));
}
D3D_FN(d3d_transform_set_rotation_x) {
    Set(r, ScriptRotationX(Number(a[0])));
}
D3D_FN(d3d_transform_set_rotation_y) {
    Set(r, ScriptRotationY(Number(a[0])));
}
D3D_FN(d3d_transform_set_rotation_z) {
    Set(r, ScriptRotationZ(Number(a[0])));
}
D3D_FN(d3d_transform_set_rotation_axis) {
    // The axis vector comes from a[0] to a[2] and the angle from a[3].
    Set(r, ScriptRotationAxis(V3(a, 0), Number(a[3])));
}
D3D_FN(d3d_transform_add_translation) {
    Add(r, TranslationMatrix(Number(a[0]), Number(a[1]), Number(a[2])));
}
D3D_FN(d3d_transform_add_scaling) {
    Add(r, ScalingMatrix(Number(a[0]), Number(a[1]), Number(a[2])));
}
D3D_FN(d3d_transform_add_rotation_x) {
    Add(r, ScriptRotationX(Number(a[0])));
}
D3D_FN(d3d_transform_add_rotation_y) {
    Add(r, ScriptRotationY(Number(a[0])));
}
D3D_FN(d3d_transform_add_rotation_z) {
    Add(r, ScriptRotationZ(Number(a[0])));
}
D3D_FN(d3d_transform_add_rotation_axis) {
    Add(r, ScriptRotationAxis(V3(a, 0), Number(a[3])));
}

D3D_FN(d3d_transform_stack_clear) {
    // Clear, empty and discard get only the 3D state, while push, pop and top get the whole
    // graphics. Each boolean result reaches the script as 1 or 0.
    if (r.graphics.device.Exists()) StackClear(r.graphics.d3d);
}
D3D_FN(d3d_transform_stack_empty) {
    if (r.graphics.device.Exists()) result.SetReal(StackEmpty(r.graphics.d3d) ? 1 : 0);
}
D3D_FN(d3d_transform_stack_push) {
    if (r.graphics.device.Exists()) result.SetReal(StackPush(r.graphics) ? 1 : 0);
}
D3D_FN(d3d_transform_stack_pop) {
    if (r.graphics.device.Exists()) result.SetReal(StackPop(r.graphics) ? 1 : 0);
}
D3D_FN(d3d_transform_stack_top) {
    if (r.graphics.device.Exists()) result.SetReal(StackTop(r.graphics) ? 1 : 0);
}
D3D_FN(d3d_transform_stack_discard) {
    if (r.graphics.device.Exists()) result.SetReal(StackDiscard(r.graphics.d3d) ? 1 : 0);
}

// --- lights

D3D_FN(d3d_light_define_direction) {
    // Light index a[0], three numbers a[1] to a[3], then the colour at a[4]. The point form has
    // four numbers before its colour at a[5].
    if (r.graphics.device.Exists())
        LightDirection(r.graphics, Int(a[0]), Number(a[1]), Number(a[2]), Number(a[3]),
                       Color(a[4]));
}

D3D_FN(d3d_light_define_point) {
    if (r.graphics.device.Exists())
        LightPoint(r.graphics, Int(a[0]), Number(a[1]), Number(a[2]), Number(a[3]), Number(a[4]),
                   Color(a[5]));
}

D3D_FN(d3d_light_enable) {
    if (r.graphics.device.Exists()) LightEnable(r.graphics, Int(a[0]), On(a[1]));
}

// --- models

ModelTable* Models(Runner& r) {
    // Returns null without a device, so every model function below, Record included, then does
    // nothing.
    return r.graphics.device.Exists() ? &r.graphics.d3d.models : nullptr;
}

std::string Text(const RValue& v) {
    // A non-string argument gives the empty text rather than a number converted to text.
    return v.IsString() ? v.text.str() : std::string();
}

D3D_FN(d3d_model_create) {
    // The index that Create returns reaches the script as a real.
    if (ModelTable* m = Models(r)) result.SetReal(m->Create());
}
D3D_FN(d3d_model_destroy) {
    if (ModelTable* m = Models(r)) m->Destroy(Int(a[0]));
}
D3D_FN(d3d_model_clear) {
    if (ModelTable* m = Models(r)) m->Clear(Int(a[0]));
}
// The results of loading and saving do not reach the script.
D3D_FN(d3d_model_load) {
    if (ModelTable* m = Models(r)) m->Load(Int(a[0]), Text(a[1]));
}
D3D_FN(d3d_model_save) {
    if (ModelTable* m = Models(r))
        if (m->Save(Int(a[0]), FileGate{r.engine.settings.secure_mode}, Text(a[1])) == GateResult::kRefused)
            ShowRuntimeError(r.engine, SecureWriteRefusal(Text(a[1])), false);
}
D3D_FN(d3d_model_draw) {
    // Model index a[0], three numbers a[1] to a[3], and a[4] as an integer.
    if (r.graphics.device.Exists())
        DrawModel(r.graphics, Int(a[0]), Number(a[1]), Number(a[2]), Number(a[3]), Int(a[4]));
}

// Appends a command: the arguments after the index in order, those at `rounded` (a bit per
// value) stored as rounded integers, those at `flags` as 1 or 0.
void Record(Runner& r, Args a, int32_t type, int count, uint32_t rounded = 0, uint32_t flags = 0) {
    ModelTable* m = Models(r);
    if (!m) return;
    ModelCommand c;
    c.type = type;
    for (int i = 0; i < count; ++i) {
        const double v = Number(a[i + 1]);
        // A set bit in rounded wins over the same bit in flags; other values are stored unchanged.
        // Example for d3d_model_vertex_color: count 5 copies a[1] to a[5] into v[0] to v[4].
        // Bit(3) rounds v[3], which comes from the colour at a[4], and the alpha in v[4] stays as
        // given.
        c.v[size_t(i)] = (rounded >> i & 1) ? double(Int(a[i + 1]))
                         : (flags >> i & 1) ? (v >= 0.5 ? 1 : 0)
                                            : v;
    }
    // The model index a[0] is read only here, after the command is built, and Add files the
    // command under that model.
    m->Add(Int(a[0]), c);
}

// A mask with only bit i set, for Record's rounded and flags arguments; Bit(8) is 256.
constexpr uint32_t Bit(int i) {
    return uint32_t(1) << i;
}

D3D_FN(d3d_model_primitive_begin) {
    // The primitive kind from a[1] is stored rounded.
    Record(r, a, kModelBegin, 1, Bit(0));
}
D3D_FN(d3d_model_primitive_end) {
    // With zero values, only the type and the model index are recorded.
    Record(r, a, kModelEnd, 0);
}
D3D_FN(d3d_model_vertex) {
    Record(r, a, kModelVertex, 3);
}
D3D_FN(d3d_model_vertex_color) {
    Record(r, a, kModelVertexColor, 5, Bit(3));
}
D3D_FN(d3d_model_vertex_texture) {
    Record(r, a, kModelVertexTexture, 5);
}
D3D_FN(d3d_model_vertex_texture_color) {
    Record(r, a, kModelVertexTextureColor, 7, Bit(5));
}
D3D_FN(d3d_model_vertex_normal) {
    Record(r, a, kModelVertexNormal, 6);
}
D3D_FN(d3d_model_vertex_normal_color) {
    Record(r, a, kModelVertexNormalColor, 8, Bit(6));
}
D3D_FN(d3d_model_vertex_normal_texture) {
    Record(r, a, kModelVertexNormalTexture, 8);
}
D3D_FN(d3d_model_vertex_normal_texture_color) {
    Record(r, a, kModelVertexNormalTextureColor, 10, Bit(8));
}
D3D_FN(d3d_model_block) {
    Record(r, a, kModelBlock, 8);
}
D3D_FN(d3d_model_cylinder) {
    // For cylinder and cone, v[8] from a[9] becomes 1 or 0 by the 0.5 rule and v[9] from a[10] is
    // rounded. The ellipsoid rounds only v[8], taken from a[9].
    Record(r, a, kModelCylinder, 10, Bit(9), Bit(8));
}
D3D_FN(d3d_model_cone) {
    Record(r, a, kModelCone, 10, Bit(9), Bit(8));
}
D3D_FN(d3d_model_ellipsoid) {
    Record(r, a, kModelEllipsoid, 9, Bit(8));
}
D3D_FN(d3d_model_wall) {
    Record(r, a, kModelWall, 8);
}
D3D_FN(d3d_model_floor) {
    Record(r, a, kModelFloor, 8);
}

#undef D3D_FN

}  // namespace

// The last number of each entry matches the argument slots its function reads. For example,
// d3d_vertex_normal_texture_color reads a[0] to a[9], so 10. Each model vertex form and
// model_primitive_begin takes one more than its builder form, for the model index.
void RegisterD3dFunctions(FunctionRegistry& r) {
    r.Register("d3d_start", &d3d_start, 0);
    r.Register("d3d_end", &d3d_end, 0);
    r.Register("d3d_set_perspective", &d3d_set_perspective, 1);
    r.Register("d3d_set_hidden", &d3d_set_hidden, 1);
    r.Register("d3d_set_depth", &d3d_set_depth, 1);
    r.Register("d3d_set_lighting", &d3d_set_lighting, 1);
    r.Register("d3d_set_shading", &d3d_set_shading, 1);
    r.Register("d3d_set_fog", &d3d_set_fog, 4);
    r.Register("d3d_set_culling", &d3d_set_culling, 1);
    r.Register("d3d_primitive_begin", &d3d_primitive_begin, 1);
    r.Register("d3d_primitive_begin_texture", &d3d_primitive_begin_texture, 2);
    r.Register("d3d_primitive_end", &d3d_primitive_end, 0);
    r.Register("d3d_vertex", &d3d_vertex, 3);
    r.Register("d3d_vertex_color", &d3d_vertex_color, 5);
    r.Register("d3d_vertex_texture", &d3d_vertex_texture, 5);
    r.Register("d3d_vertex_texture_color", &d3d_vertex_texture_color, 7);
    r.Register("d3d_vertex_normal", &d3d_vertex_normal, 6);
    r.Register("d3d_vertex_normal_color", &d3d_vertex_normal_color, 8);
    r.Register("d3d_vertex_normal_texture", &d3d_vertex_normal_texture, 8);
    r.Register("d3d_vertex_normal_texture_color", &d3d_vertex_normal_texture_color, 10);
    r.Register("d3d_draw_block", &d3d_draw_block, 9);
    r.Register("d3d_draw_cylinder", &d3d_draw_cylinder, 11);
    r.Register("d3d_draw_cone", &d3d_draw_cone, 11);
    r.Register("d3d_draw_ellipsoid", &d3d_draw_ellipsoid, 10);
    r.Register("d3d_draw_wall", &d3d_draw_wall, 9);
    r.Register("d3d_draw_floor", &d3d_draw_floor, 9);
    r.Register("d3d_set_projection", &d3d_set_projection, 9);
    r.Register("d3d_set_projection_ext", &d3d_set_projection_ext, 13);
    r.Register("d3d_set_projection_ortho", &d3d_set_projection_ortho, 5);
    r.Register("d3d_set_projection_perspective", &d3d_set_projection_perspective, 5);
    r.Register("d3d_transform_set_identity", &d3d_transform_set_identity, 0);
    r.Register("d3d_transform_set_translation", &d3d_transform_set_translation, 3);
    r.Register("d3d_transform_set_scaling", &d3d_transform_set_scaling, 3);
    r.Register("d3d_transform_set_rotation_x", &d3d_transform_set_rotation_x, 1);
    r.Register("d3d_transform_set_rotation_y", &d3d_transform_set_rotation_y, 1);
    r.Register("d3d_transform_set_rotation_z", &d3d_transform_set_rotation_z, 1);
    r.Register("d3d_transform_set_rotation_axis", &d3d_transform_set_rotation_axis, 4);
    r.Register("d3d_transform_add_translation", &d3d_transform_add_translation, 3);
    r.Register("d3d_transform_add_scaling", &d3d_transform_add_scaling, 3);
    r.Register("d3d_transform_add_rotation_x", &d3d_transform_add_rotation_x, 1);
    r.Register("d3d_transform_add_rotation_y", &d3d_transform_add_rotation_y, 1);
    r.Register("d3d_transform_add_rotation_z", &d3d_transform_add_rotation_z, 1);
    r.Register("d3d_transform_add_rotation_axis", &d3d_transform_add_rotation_axis, 4);
    r.Register("d3d_transform_stack_clear", &d3d_transform_stack_clear, 0);
    r.Register("d3d_transform_stack_empty", &d3d_transform_stack_empty, 0);
    r.Register("d3d_transform_stack_push", &d3d_transform_stack_push, 0);
    r.Register("d3d_transform_stack_pop", &d3d_transform_stack_pop, 0);
    r.Register("d3d_transform_stack_top", &d3d_transform_stack_top, 0);
    r.Register("d3d_transform_stack_discard", &d3d_transform_stack_discard, 0);
    r.Register("d3d_light_define_direction", &d3d_light_define_direction, 5);
    r.Register("d3d_light_define_point", &d3d_light_define_point, 6);
    r.Register("d3d_light_enable", &d3d_light_enable, 2);
    r.Register("d3d_model_create", &d3d_model_create, 0);
    r.Register("d3d_model_destroy", &d3d_model_destroy, 1);
    r.Register("d3d_model_clear", &d3d_model_clear, 1);
    r.Register("d3d_model_load", &d3d_model_load, 2);
    r.Register("d3d_model_save", &d3d_model_save, 2);
    r.Register("d3d_model_draw", &d3d_model_draw, 5);
    r.Register("d3d_model_primitive_begin", &d3d_model_primitive_begin, 2);
    r.Register("d3d_model_primitive_end", &d3d_model_primitive_end, 1);
    r.Register("d3d_model_vertex", &d3d_model_vertex, 4);
    r.Register("d3d_model_vertex_color", &d3d_model_vertex_color, 6);
    r.Register("d3d_model_vertex_texture", &d3d_model_vertex_texture, 6);
    r.Register("d3d_model_vertex_texture_color", &d3d_model_vertex_texture_color, 8);
    r.Register("d3d_model_vertex_normal", &d3d_model_vertex_normal, 7);
    r.Register("d3d_model_vertex_normal_color", &d3d_model_vertex_normal_color, 9);
    r.Register("d3d_model_vertex_normal_texture", &d3d_model_vertex_normal_texture, 9);
    r.Register("d3d_model_vertex_normal_texture_color", &d3d_model_vertex_normal_texture_color, 11);
    r.Register("d3d_model_block", &d3d_model_block, 9);
    r.Register("d3d_model_cylinder", &d3d_model_cylinder, 11);
    r.Register("d3d_model_cone", &d3d_model_cone, 11);
    r.Register("d3d_model_ellipsoid", &d3d_model_ellipsoid, 10);
    r.Register("d3d_model_wall", &d3d_model_wall, 9);
    r.Register("d3d_model_floor", &d3d_model_floor, 9);
}

}  // namespace tb
