#include "render/scene/SceneParameterValues.h"

SceneParameterValues::SceneParameterValues()
    : toneMappingCurve(ENVELOPECOMBINE_REPLACE, Vector(0, 0, 0, 0)),
      colorLookupCurve(ENVELOPECOMBINE_REPLACE, HDRColor(255, 255, 255, 255, 1.0f)),
      rgbShiftScaleCurve(ENVELOPECOMBINE_REPLACE, Vector(0, 0, 0, 0))
{
    InsertEnvelopeKey(toneMappingCurve, Vector(0, 0, 0, 0), 0.0f);
    InsertEnvelopeKey(toneMappingCurve, Vector(1, 1, 1, 1), 1.0f);
    InsertEnvelopeKey(toneMappingCurve, Vector(1, 1, 1, 1), 4.0f);
    InsertEnvelopeKey(colorLookupCurve, HDRColor(0, 0, 0, 0, 1.0f), 0.0f);
    InsertEnvelopeKey(colorLookupCurve, HDRColor(255, 255, 255, 0, 1.0f), 1.0f);
    InsertEnvelopeKey(rgbShiftScaleCurve, Vector(0, 0, 0, 0), 0.0f);
    InsertEnvelopeKey(rgbShiftScaleCurve, Vector(0, 0, 0, 0), 10.0f);
}
