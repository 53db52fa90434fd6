#include "Engine/Texture.h"
#include "Engine/Texture2D.h"

#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UTexture)
IMPLEMENT_CLASS(UTexture2D)
