// The upload GLB suites' fixture: the looks fixture's project and headless editor, plus textures
// of a chosen size and colour, parent materials with named parameters and a wired Base Color,
// instances with overrides, and GLB files put together by hand.
#pragma once

#include "CoreMinimal.h"
#include "Looks/LooksTestSupport.h"

class UMaterial;
class UMaterialInstanceConstant;
class UMaterialInterface;
class UTexture;
class UTexture2D;

/** What feeds a test parent's Base Color input. */
enum class EGlbTestWire : uint8
{
	Nothing,
	/** A plain texture sample of WiredTexture. */
	Texture,
	/** The constant colour WiredColour. */
	Constant,
	/** The first texture parameter's node. */
	FirstTextureParameter,
};

struct FGlbTestParent
{
	/** Texture parameters in graph order, with their defaults. */
	TArray<TPair<FName, UTexture*>> Textures;
	TArray<TPair<FName, FLinearColor>> Vectors;
	EGlbTestWire Wire = EGlbTestWire::Nothing;
	UTexture* WiredTexture = nullptr;
	FLinearColor WiredColour = FLinearColor::Black;
};

class FGlbTest : public FLooksTest
{
protected:
	void TearDown() override;

	/** A texture asset under /Game/GlbTest with a W x H source of one colour (BGRA8). */
	static UTexture2D* NewTexture(const TCHAR* Name, int32 Width, int32 Height, FColor Fill = FColor(30, 120, 220, 255), bool bSRGB = true);
	/** A texture asset whose source pixels differ from each other, to tell a decoded image apart from a solid one. */
	static UTexture2D* NewPatternTexture(const TCHAR* Name, int32 Width, int32 Height);
	static UMaterial* NewParent(const TCHAR* Name, const FGlbTestParent& Parent);
	static UMaterialInstanceConstant* NewInstance(const TCHAR* Name, UMaterialInterface* Parent, const TArray<TPair<FName, UTexture*>>& Textures = {},
		const TArray<TPair<FName, FLinearColor>>& Vectors = {});
	/** A GLB of the JSON text and, unless bNoBin, a buffer chunk of the bytes, with the lengths as given (the real ones when negative). */
	static TArray<uint8> HandGlb(const FString& Json, const TArray<uint8>& Bin, bool bNoBin = false, int64 JsonLength = -1, int64 BinLength = -1);
	/** The 8-bit BGRA pixels of a PNG, with its size. */
	static bool DecodePng(const TArray<uint8>& Png, int32& OutWidth, int32& OutHeight, TArray<uint8>& OutBgra);
	/** The source pixels of a texture (BGRA8). */
	static TArray<uint8> SourcePixels(const UTexture* Texture);
};
