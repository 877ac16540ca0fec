#pragma once
// Transform nodes: moving frames of reference of a running effect, placed by one or two
// anchors and composed into a matrix pair that spawners and elements attach to.
#include "common/Types.h"
#include "qs/QsEffTypes.h"

// The last evaluation of one anchor, kept per node.
struct QsEffAnchorStore {
    Mat4 matrix; // row 3: the anchor's last position
    u16 ownerId;
    i32 marker; // -1 from the node's start
};

struct QsEffNode {
    Mat4 world;    // rows 0-2 the oriented axes times the scale, row 3 the position
    Mat4 unscaled; // the same without scale
    QsVec4 position;
    QsVec4 rotation;
    QsVec4 scale;
    QsVec4 previous;
    QsVec4 up;
    const u8* def; // the node definition
    QsEffNode* prev;
    QsEffNode* next;
    f32 time;
    i32 frame;
    u16 ownerId;
    i8 tag;
    u8 flags; // bit 0: updated in the current effect update
    QsEffAnchorStore storeA;
    QsEffAnchorStore storeB; // kinds 1-3
    f32 fixedAngles[2];      // kinds 2, 3
};

constexpr u8 QsNodeUpdated = 1;

QsEffNode* QsEffNodeCreate(i32 index, u16 ownerId, i8 tag);
bool QsEffNodeStart(QsEffNode* node);
bool QsEffNodeUpdate(QsEffNode* node, f32 dt);
bool QsEffNodeStep(QsEffNode* node, f32 dt);
void QsEffNodeCompose(QsEffNode* node, const QsVec4& offset);
void QsEffFreeNodeDefs();

// The node kind and definition index of a node's definition.
u8 QsEffNodeKind(const QsEffNode* node);
u16 QsEffNodeDefIndex(const QsEffNode* node);
// The first node of the current instance with that owner id and definition index.
QsEffNode* QsEffFindNode(u32 ownerId, u32 index);
// Unlinks and frees one node of the current instance.
void QsEffFreeNode(QsEffNode* node);
// Frees every node of the current instance and empties its list.
void QsEffFreeAllNodes();
// Nodes of the current instance whose owner id (low 16 bits) equals ownerId and, unless tag is
// -2, whose tag equals it.
void QsEffFreeNodesOf(u32 ownerId, i32 tag);
// The per-update pass: every node marked not updated, then each still unmarked updated once.
void QsEffUpdateNodes(f32 dt);

// Anchors ----------------------------------------------------------------------------------------

bool QsEffAnchorPosition(const u8* anchor, i8 tag, i32 frame, QsEffAnchorStore& store, QsVec4& out);
bool QsEffAnchorMatrix(const u8* anchor, QsEffNode* node, QsEffAnchorStore& store, Mat4& out);
bool QsEffNodeAnchorA(QsEffNode* node, QsVec4& out);
bool QsEffNodeAnchorB(QsEffNode* node, QsVec4& out);
