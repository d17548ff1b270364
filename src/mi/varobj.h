// Variable objects: expressions that a front end keeps, to watch them change.
#pragma once

namespace kiv {

// The symbols have changed: rebuilds the objects that can be rebuilt, and marks the rest invalid.
void varobj_invalidate();

} // namespace kiv
