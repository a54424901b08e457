// The words that change grey values or colours pixel by pixel, and the one that makes the mask.
// Each takes its integer or real arguments above the imageCell.
#pragma once

#include "script/interp.h"

namespace tarkel {

void toGrayWord(InterpState& st);            // _togray ( entry -- entry )
void brightWord(InterpState& st);            // _bright ( entry v -- entry )
void contrastWord(InterpState& st);          // _contrs ( entry v -- entry )
void posterWord(InterpState& st);            // _poster ( entry n -- entry )
void hatWord(InterpState& st);               // _hat ( entry v -- entry )
void maskWord(InterpState& st);              // _mask ( entry v -- entry )
void convertScaleAbsWord(InterpState& st);   // cvConvertScaleAbs ( entry r1 r2 -- entry )

}  // namespace tarkel
