#include "ks/efx/Transform.h"
#include "ks/math/Math.h"

#include <cmath>
#include <cstring>

#include "ks/efx/Base.h"
#include "ks/efx/Root.h"
#include "ks/efx/ByteLoad.h"
#include "ks/efx/RowMatrix.h"
#include "ks/efx/Sys.h"
#include "ks/gfx/Camera.h"
#include "ks/gfx/model/Model.h"
#include "nn/diag/Log.h"

namespace ks::efx {

namespace {

// out = a x b, row vectors.
bool isUnit(const f32 s[3]) {
    return s[0] == 1.0f && s[1] == 1.0f && s[2] == 1.0f;
}

bool invert(const f32 m[16], f32 out[16]) {
    f32 inv[16];
    const f32 det = ks::math::cofactorMatrix44(inv, m);
    if (std::fabs(det) < 0.00001f) return false;
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] / det;
    return true;
}

} // namespace

f32 degreesToRadians(f32 degrees) {
    return degrees == 0.0f ? 0.0f : degrees * 0.017453292f;
}

void eulerToMatrix(const f32 a[3], f32 m[16]) {
    const f32 sx = std::sin(a[0]), cx = std::cos(a[0]);
    const f32 sy = std::sin(a[1]), cy = std::cos(a[1]);
    const f32 sz = std::sin(a[2]), cz = std::cos(a[2]);
    m[0] = cy * cz;
    m[1] = cy * sz;
    m[2] = -sy;
    m[4] = sx * sy * cz - cx * sz;
    m[5] = sx * sy * sz + cx * cz;
    m[6] = sx * cy;
    m[8] = cx * sy * cz + sx * sz;
    m[9] = cx * sy * sz - sx * cz;
    m[10] = cx * cy;
}

void matrixToEuler(const f32 m[16], f32 out[3]) {
    const f32 m02 = m[2];
    const f32 y = std::asin(m02 < -1.0f ? 1.0f : (m02 > 1.0f ? -1.0f : -m02));
    const f32 c = std::cos(y);
    if (std::fabs(c) >= 0.0005f) {
        out[0] = std::atan2(m[6] / c, m[10] / c);
        out[1] = y;
        out[2] = std::atan2(m[1] / c, m[0] / c);
        return;
    }
    out[2] = 0.0f;
    out[1] = std::fabs(m02 - 1.0f) < 0.0005f ? -1.5707964f : 1.5707964f;
    out[0] = m02 >= 0.0f ? std::atan2(-m[9], -m[8]) : std::atan2(-m[9], m[8]);
}

void quaternionToEuler(const f32 q[4], f32 out[3]) {
    const f32 x = q[0], y = q[1], z = q[2], w = q[3];
    f32 s = 2.0f * (x * z + y * w);
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    out[1] = std::asin(s);
    if (s >= -0.99995f && s <= 0.99995f) {
        out[0] = std::atan2(2.0f * (x * w - y * z), 1.0f - 2.0f * (x * x + y * y));
        out[2] = std::atan2(2.0f * (z * w - x * y), 1.0f - 2.0f * (y * y + z * z));
    } else {
        out[0] = std::atan2(2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + z * z));
        out[2] = 0.0f;
    }
}

Transform::Transform() {
    identity(localMatrix);
    identity(worldMatrix);
    identity(parentMatrix);
    identity(areaMatrix);
    rayPlacement.init(nullptr, worldMatrix);
}

const RandomRange& Transform::range(u32 slot) const {
    return *reinterpret_cast<const RandomRange*>(record + 24 * slot);
}

i32 Transform::rule(u32 offset) const {
    return i32At(record, offset);
}

void Transform::bindRecordParts() {
    const u8 modelByte = record[TransformRecordLayout::ConstraintModel + 8];
    constraint.enabled = (modelByte & 1u) != 0 ? 1 : 0;
    std::memcpy(&constraint.modelIndex, record + TransformRecordLayout::ConstraintModel + 4, 4);
    constraint.release();
    const Root* root = owner != nullptr ? owner->root : nullptr;
    if (constraint.enabled != 0 && constraint.modelIndex >= 0 && root != nullptr) {
        ModelReference ref;
        ref.list = i32At(record, TransformRecordLayout::ConstraintModel);
        ref.entry = constraint.modelIndex;
        ref.flags = modelByte;
        if (constraint.setup(ref, *root, ks::gfx::ModelCreateAnimation | ks::gfx::ModelCreateNoOcclusion))
            nn::diag::LogVerbose(1, "efx: an emitter's transform follows node %d of model %s", constraint.modelIndex,
                                 constraint.model->getName());
    }
    rayPlacement.unbind();
    rayPlacement.bind(reinterpret_cast<const RayPlacementParams*>(record + TransformRecordLayout::RayPlacement));
}

void Transform::attach(const NodeContext& context, const u8* rec, Base* node) {
    owner = node;
    record = rec;
    rayPlacement.init(node, worldMatrix);
    std::memcpy(&channels, rec + TransformRecordLayout::Channels, 4);
    u32 seeds[9];
    for (u32 i = 0; i < 9; ++i)
        std::memcpy(&seeds[i], rec + TransformSeedOffsets[i], 4);
    random.setup(seeds, 0);
    for (u32 c = 0; c < 3; ++c) {
        if ((channels & (1u << c)) == 0) continue;
        for (u32 k = 0; k < 3; ++k) {
            const u32 s = 3 * c + k;
            slots[s].setup(range(s), random.getState(context, s));
        }
    }
    bindRecordParts();
    reset(context);
}

void Transform::evaluateChannels() {
    for (u32 k = 0; k < 3; ++k) {
        if ((channels & ChannelTranslation) != 0) translation[k] = range(k).Evaluate(slots[k].value, slots[k].sample);
        if ((channels & ChannelRotation) != 0)
            rotation[k] = degreesToRadians(range(3 + k).Evaluate(slots[3 + k].value, slots[3 + k].sample));
        if ((channels & ChannelScale) != 0) scale[k] = range(6 + k).Evaluate(slots[6 + k].value, slots[6 + k].sample);
    }
}

void Transform::reset(const NodeContext&) {
    flags &= ~(FlagParentTranslation | FlagParentRotation | FlagParentScale | FlagPreviousValid | FlagComputed);
    for (int i = 0; i < 3; ++i) {
        parentTranslation[i] = parentRotation[i] = 0.0f;
        parentScale[i] = accumulatedScale[i] = 1.0f;
        movement[i] = velocity[i] = 0.0f;
    }
    identity(localMatrix);
    identity(worldMatrix);
    identity(parentMatrix);
    identity(areaMatrix);
    if (record != nullptr) evaluateChannels();
}

void Transform::reload(const NodeContext& context) {
    if (record == nullptr) return;
    for (u32 s = 0; s < 9; ++s)
        slots[s].value = range(s).base;
    bindRecordParts();
    reset(context);
}

void Transform::update(const NodeContext&, const ParentTransform* parent, bool ready, f32 step) {
    if (record == nullptr) return;
    const Root* root = owner != nullptr ? owner->root : nullptr;
    if (root != nullptr && (root->flags & Root::FlagStatic) != 0 && (flags & FlagComputed) != 0) return;
    static const ParentTransform none;
    const ParentTransform& p = parent != nullptr ? *parent : none;
    const ks::gfx::Camera* camera = sys() != nullptr ? sys()->camera : nullptr;

    const i32 tRule = rule(TransformRecordLayout::TranslationRule);
    if (tRule == 4) {
        parentTranslation[0] = parentTranslation[1] = parentTranslation[2] = 0.0f;
    } else if (tRule == 1 || (ready && (flags & FlagParentTranslation) == 0)) {
        const bool fromEye = rule(TransformRecordLayout::TranslationSource) == 1 && camera != nullptr;
        const f32* from = fromEye ? camera->eye : p.position;
        for (int i = 0; i < 3; ++i)
            parentTranslation[i] = from[i];
        if (ready) flags |= FlagParentTranslation;
    }
    const i32 rRule = rule(TransformRecordLayout::RotationRule);
    if (rRule == 4) {
        parentRotation[0] = parentRotation[1] = parentRotation[2] = 0.0f;
    } else if (rRule > 4) {
        matrixToEuler(parentMatrix, parentRotation);
    } else if (rRule == 1) {
        std::memcpy(parentRotation, p.rotation, 12);
    } else if (rRule == 2) {
        quaternionToEuler(p.orientation, parentRotation);
    } else if (ready && (flags & FlagParentRotation) == 0) {
        if (rRule == 3)
            quaternionToEuler(p.orientation, parentRotation);
        else
            std::memcpy(parentRotation, p.rotation, 12);
        flags |= FlagParentRotation;
    }
    const i32 sRule = rule(TransformRecordLayout::ScaleRule);
    if (sRule == 4) {
        parentScale[0] = parentScale[1] = parentScale[2] = 1.0f;
    } else if (sRule == 1 || (ready && (flags & FlagParentScale) == 0)) {
        std::memcpy(parentScale, p.scale, 12);
        if (ready) flags |= FlagParentScale;
    }

    const i32 cameraMode = rule(TransformRecordLayout::CameraMode);
    identity(localMatrix);
    if ((channels & ChannelTranslation) != 0) std::memcpy(localMatrix + 12, translation, 12);
    if ((channels & ChannelRotation) != 0) eulerToMatrix(rotation, localMatrix);
    std::memcpy(accumulatedScale, parentScale, 12);
    if ((channels & ChannelScale) != 0) {
        for (int i = 0; i < 3; ++i)
            accumulatedScale[i] *= scale[i];
        const f32* by = cameraMode != 0 ? accumulatedScale : scale;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                localMatrix[4 * r + c] *= by[r];
    } else if (cameraMode != 0 && !isUnit(accumulatedScale)) {
        identity(localMatrix);
        for (int i = 0; i < 3; ++i)
            localMatrix[5 * i] = accumulatedScale[i];
    }
    if (constraint.modelIndex >= 0 && (u32At(record, TransformRecordLayout::ConstraintFlags) & 1u) != 0)
        constraint.constrain(*this, step, constraint.modelIndex, u32At(record, TransformRecordLayout::ConstraintFlags));

    const bool cameraFrame = cameraMode >= 4 && cameraMode <= 6;
    if (cameraFrame) {
        std::memcpy(worldMatrix, localMatrix, sizeof worldMatrix);
    } else {
        identity(parentMatrix);
        eulerToMatrix(parentRotation, parentMatrix);
        if (!isUnit(parentScale))
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    parentMatrix[4 * r + c] *= parentScale[r];
        std::memcpy(parentMatrix + 12, parentTranslation, 12);
        multiply(worldMatrix, localMatrix, parentMatrix);
    }
    flags |= FlagComputed;
    if (cameraMode != 0 && camera != nullptr) {
        // The camera's frame: the rotation of its inverse view.
        f32 frame[16];
        std::memcpy(frame, camera->inverseView, sizeof frame);
        frame[12] = frame[13] = frame[14] = 0.0f;
        if (cameraFrame) {
            multiply(worldMatrix, localMatrix, frame);
            for (int i = 0; i < 3; ++i)
                worldMatrix[12 + i] += camera->eye[i];
        } else {
            f32 rows[16];
            std::memcpy(rows, localMatrix, sizeof rows);
            rows[12] = rows[13] = rows[14] = 0.0f;
            f32 turned[16];
            multiply(turned, rows, frame);
            std::memcpy(worldMatrix, turned, 12 * sizeof(f32));
        }
    }
    rayPlacement.update();
    if (step > 0.00001f) {
        const f32* pos = worldMatrix + 12;
        if ((flags & FlagPreviousValid) != 0) {
            for (int i = 0; i < 3; ++i) {
                movement[i] = pos[i] - previousPosition[i];
                velocity[i] = movement[i] * 60.0f / step;
            }
        } else {
            flags |= FlagPreviousValid;
            for (int i = 0; i < 3; ++i)
                movement[i] = velocity[i] = 0.0f;
        }
        std::memcpy(previousPosition, pos, 12);
    }
    if ((flags & FlagArea) != 0 && !invert(worldMatrix, areaMatrix)) identity(areaMatrix);
}

void Transform::applyCurve(u32 target, f32 b) {
    if (record == nullptr) return;
    const f32 c = 1.0f - b;
    auto at = [&](u32 off, int i) { return f32At(record, off + 4 * i); };
    switch (target) {
    case 1024:
        for (int i = 0; i < 3; ++i)
            translation[i] = c * slots[i].value + b * at(TransformRecordLayout::TranslationEnd, i);
        break;
    case 1025:
        for (int i = 0; i < 3; ++i)
            rotation[i] = degreesToRadians(c * slots[3 + i].value + b * at(TransformRecordLayout::RotationEnd, i));
        break;
    case 1026:
        for (int i = 0; i < 3; ++i)
            scale[i] = c * slots[6 + i].value + b * at(TransformRecordLayout::ScaleEnd, i);
        break;
    case 1027:
    case 1028:
    case 1029: {
        const u32 k = target - 1027;
        slots[k].value = b;
        translation[k] = range(k).Evaluate(b, slots[k].sample);
        break;
    }
    case 1030:
    case 1031:
    case 1032: {
        const u32 k = target - 1030;
        slots[3 + k].value = b;
        rotation[k] = degreesToRadians(range(3 + k).Evaluate(b, slots[3 + k].sample));
        break;
    }
    case 1033:
    case 1034:
    case 1035: {
        const u32 k = target - 1033;
        slots[6 + k].value = b;
        scale[k] = range(6 + k).Evaluate(b, slots[6 + k].sample);
        break;
    }
    default:
        break; // 1036 drives the constraint model's playback
    }
}

void Transform::childRecord(ParentTransform& out) const {
    std::memcpy(out.position, worldMatrix + 12, 12);
    matrixToEuler(worldMatrix, out.rotation);
    std::memcpy(out.scale, accumulatedScale, 12);
}

} // namespace ks::efx
