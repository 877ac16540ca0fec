#pragma once
// The two screen-copy records that element types drawing with a copy of the screen share:
// built when the first element needs one, counted per record, emptied when nobody uses either.
// A record in use is also a capture request of its screen copy for the frame.
#include <memory>

#include "qs/QsEffResource.h"

// The graphics device's screen-copy texture 0 or 1; unset or null: the device has none, the
// records hold empty references and the draws treat the copies as not ready.
extern std::shared_ptr<Ov::Graphics::Texture> (*g_qsScreenCopySource)(int index);

void QsEffScreenCopyAcquire(int index);
void QsEffScreenCopyRelease(int index);
void QsEffScreenCopyReset();
// Elements using record `index`; above 0 asks for the copy to be captured.
i32 QsEffScreenCopyCount(int index);
bool QsEffScreenCopyBuilt();
const QsEffTextureRef& QsEffScreenCopyRecord(int index);
// The per-record word that drawing uses; cleared when the record's count drops to 0.
u32& QsEffScreenCopyState(int index);
