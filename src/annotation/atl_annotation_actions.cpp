/*
 * Registers two atl actions that pass their one PATH argument to loadAnnotation or saveAnnotation
 * and turn the boolean result into a status with atlStatus; the group refers to the static array
 * kActions, so the actions stay valid after the call returns.
 */
#include "annotation/atl_annotation_actions.h"

#include "annotation/annotation_files.h"

namespace tarkel {

namespace {

const AtlAction kActions[] = {
    {.name = "--load-annotation",
     .arguments = "PATH",
     .help = "load contours and labels of every open image (.yml) or the current image's mask (.tif, .bmp, .jpg)",
     .run = [](AtlContext& c, const AtlArguments& a) { return atlStatus(loadAnnotation(c.app, a[0])); }},
    {.name = "--save-annotation",
     .arguments = "PATH",
     .help = "save contours and labels of every open image (.yml) or the current image's mask (.tif)",
     .run = [](AtlContext& c, const AtlArguments& a) { return atlStatus(saveAnnotation(c.app, a[0])); }},
};

}  // namespace

AtlActionGroup annotationActions()
{
    return {.actions = kActions};
}

}  // namespace tarkel
