// JSON bodies of the fakes: the engine's value tree to UTF-8 text and back.
#pragma once

#include <string>
#include "CoreMinimal.h"

class FJsonObject;

/** The object as condensed JSON in UTF-8; empty for a null object. */
std::string FakeJsonText(const TSharedPtr<FJsonObject>& Object);
/** The JSON object that Text holds, or null when it holds none. */
TSharedPtr<FJsonObject> FakeJsonObject(const std::string& Text);
