// FTeskuUsdValues: how the package reader turns USD values into its fields. A value of a type a
// conversion does not take is not an error: the conversion fails and the field keeps its default.
// Also the two texture helpers: the texture shader behind a shading input, and a texture's bytes,
// read only from inside the package (or a plain layer's own folder) and capped.
#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"
#include "pxr/base/vt/value.h"
#include "pxr/usd/usd/attribute.h"
#include "pxr/usd/usdShade/input.h"
#include "pxr/usd/usdShade/shader.h"

class FTeskuUsdValues
{
public:
	/** Texture files larger than this are not read: package contents come from outside. */
	static constexpr int64 MaxTextureBytes = 256 * 1024 * 1024;
	/** Connections followed from a shading input before giving up. */
	static constexpr int32 MaxShaderHops = 4;
	/** Values nested deeper than this become null in JSON. */
	static constexpr int32 MaxJsonDepth = 16;

	/** An authored bool, or a number whose magnitude exceeds 1e-8 as true; the default otherwise. */
	static bool ReadAuthoredBool(const pxr::UsdAttribute& Attribute, bool bDefault);
	/** An authored value that UsdValueToDouble takes. */
	static bool ReadAuthoredNumber(const pxr::UsdAttribute& Attribute, double& OutValue);
	/** An authored value that UsdValueToString takes. */
	static bool ReadAuthoredString(const pxr::UsdAttribute& Attribute, FString& OutValue);

	/** Float, double, half, int, uint, int64, uint64 or bool (1 or 0); only finite results. */
	static bool UsdValueToDouble(const pxr::VtValue& Value, double& OutValue);
	/** A string, a token, or an asset path as written (its evaluated form when it has one). */
	static bool UsdValueToString(const pxr::VtValue& Value, FString& OutValue);
	/** A token or string array element by element, else the one text; trimmed, empty entries dropped. */
	static TArray<FString> UsdValueToStrings(const pxr::VtValue& Value);
	/** A three-component vector as it is, or a number as (x, x, x). */
	static bool UsdValueToVector(const pxr::VtValue& Value, FVector& OutValue);
	/** The value as JSON; null for nothing, what has no JSON form, and depths past MaxJsonDepth. */
	static TSharedPtr<FJsonValue> UsdValueToJson(const pxr::VtValue& Value, int32 Depth);

	/** The UsdUVTexture shader behind the input, through at most MaxShaderHops shaders; invalid for none. */
	static pxr::UsdShadeShader FindConnectedUvTexture(const pxr::UsdShadeInput& Input);

	/**
	 * The bytes of a texture the asset resolver resolved for the package PackageFile: an entry of
	 * that package ("pkg.usdz[a.png]"), or, for a plain layer, a regular file inside the layer's
	 * folder (links followed, and they must stay inside too). Anything else (another package, a path
	 * outside the folder, "..", a device) and files over MaxTextureBytes are not read. OutBytes is
	 * emptied first.
	 */
	static bool ReadTextureBytes(const FString& ResolvedPath, const FString& PackageFile, TArray<uint8>& OutBytes);
};
