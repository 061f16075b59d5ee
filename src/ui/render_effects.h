#pragma once
// Blurs, shadows and group opacity: subtrees drawn off-screen, then put back onto the target.
#include <cairo.h>

#include "ui/render_pass.h"
#include "ui/view_node.h"

namespace orvel::ui::render_pass {

void drawBlur(cairo_t* context, Pass& pass, int index, const BlurPayload& blur);
void drawShadow(cairo_t* context, Pass& pass, int index, const ShadowPayload& shadow, bool onMainTarget);
void drawWithOpacity(cairo_t* context, Pass& pass, int index, double opacity);

}  // namespace orvel::ui::render_pass
