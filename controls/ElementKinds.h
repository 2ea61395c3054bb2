#pragma once
// The five element kinds this layer implements, made known to the model.

// Registers a maker for each kind with the element factory; safe to call again.
void RegisterElementKinds();
