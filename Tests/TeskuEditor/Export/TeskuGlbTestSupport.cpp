/*
 * Builds the textures, material graphs, instances and GLB bytes that the upload tests work on, and
 * reads pixels back for comparison. Assets are created in memory, each in its own package under
 * /Game/GlbTest: textures first, then a parent material that refers to them, then instances that
 * override its parameters. Pixels are BGRA8 both when written and when read back, so the two sides
 * can be compared byte for byte. Tests may change exporter hooks and the project settings, which
 * outlive a single test, so the teardown puts them back.
 */
#include "TeskuGlbTestSupport.h"

#include <cstring>
#include "Engine/Texture2D.h"
#include "Export/TeskuGlbExportTesting.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "Materials/MaterialExpressionTextureSample.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Modules/ModuleManager.h"
#include "Settings/TeskuProjectSettings.h"
#include "Testing/GLTFExporterTesting.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

// Tests write straight into the settings' default object, for example to rename the base colour
// parameter. It is recreated last, after the base fixture is done, so that the next test starts
// from the defaults.
void FGlbTest::TearDown()
{
	UE::GLTFExporter::Testing::ResetBehaviour();
	TeskuGlbTesting::SetMeasuredSize(-1);
	FLooksTest::TearDown();
	UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
}

UTexture2D* FGlbTest::NewTexture(const TCHAR* Name, int32 Width, int32 Height, FColor Fill, bool bSRGB)
{
	UTexture2D* Texture = NewObject<UTexture2D>(CreatePackage(*(FString(TEXT("/Game/GlbTest/")) + Name)), Name, RF_Public | RF_Standalone);
	TArray<uint8> Pixels;
	// The buffer starts uninitialised, so the loop has to write all four bytes of each pixel. The
	// default fill FColor(30, 120, 220, 255) is stored as 220, 120, 30, 255.
	Pixels.SetNumUninitialized(Width * Height * 4);
	for (int32 Pixel = 0; Pixel < Width * Height; ++Pixel)
	{
		Pixels[Pixel * 4 + 0] = Fill.B;
		Pixels[Pixel * 4 + 1] = Fill.G;
		Pixels[Pixel * 4 + 2] = Fill.R;
		Pixels[Pixel * 4 + 3] = Fill.A;
	}
	Texture->Source.Init(Width, Height, 1, 1, TSF_BGRA8, Pixels.GetData());
	Texture->SRGB = bSRGB;
	return Texture;
}

UTexture2D* FGlbTest::NewPatternTexture(const TCHAR* Name, int32 Width, int32 Height)
{
	// Supplies the asset and its sRGB flag. Its solid source is replaced by the second Init below,
	// which must use the same size.
	UTexture2D* Texture = NewTexture(Name, Width, Height);
	TArray<uint8> Pixels;
	for (int32 Y = 0; Y < Height; ++Y)
	{
		for (int32 X = 0; X < Width; ++X)
		{
			// Pixel (2, 3) becomes 80, 180, 42, 253. The casts wrap on larger images, yet alpha
			// still differs across 256 columns and green across 64 rows. Alpha is below 255 from
			// the second column on, so a lost alpha channel shows up too.
			Pixels.Add((uint8)(X * 40));
			Pixels.Add((uint8)(Y * 60));
			Pixels.Add((uint8)(X * Y * 7));
			Pixels.Add((uint8)(255 - X));
		}
	}
	Texture->Source.Init(Width, Height, 1, 1, TSF_BGRA8, Pixels.GetData());
	return Texture;
}

UMaterial* FGlbTest::NewParent(const TCHAR* Name, const FGlbTestParent& Parent)
{
	UMaterial* Material = NewObject<UMaterial>(CreatePackage(*(FString(TEXT("/Game/GlbTest/")) + Name)), Name, RF_Public | RF_Standalone);
	// Remembers the first texture node for the wiring below. The other parameter nodes stay
	// unconnected, so a material can have a parameter that does not feed Base Color.
	UMaterialExpressionTextureSampleParameter2D* First = nullptr;
	for (const TPair<FName, UTexture*>& Texture : Parent.Textures)
	{
		UMaterialExpressionTextureSampleParameter2D* Node = NewObject<UMaterialExpressionTextureSampleParameter2D>(Material);
		Node->ParameterName = Texture.Key;
		Node->Texture = Texture.Value;
		Material->AddExpression(Node);
		if (!First) { First = Node; }
	}
	for (const TPair<FName, FLinearColor>& Vector : Parent.Vectors)
	{
		UMaterialExpressionVectorParameter* Node = NewObject<UMaterialExpressionVectorParameter>(Material);
		Node->ParameterName = Vector.Key;
		Node->DefaultValue = Vector.Value;
		Material->AddExpression(Node);
	}
	switch (Parent.Wire)
	{
	case EGlbTestWire::Texture:
	{
		UMaterialExpressionTextureSample* Sample = NewObject<UMaterialExpressionTextureSample>(Material);
		Sample->Texture = Parent.WiredTexture;
		Material->AddExpression(Sample);
		Material->BaseColor.Connect(0, Sample);
		break;
	}
	case EGlbTestWire::Constant:
	{
		UMaterialExpressionConstant3Vector* Constant = NewObject<UMaterialExpressionConstant3Vector>(Material);
		Constant->Constant = Parent.WiredColour;
		Material->AddExpression(Constant);
		Material->BaseColor.Connect(0, Constant);
		break;
	}
	case EGlbTestWire::FirstTextureParameter:
		// Needs at least one entry in Textures, because First is null otherwise.
		Material->BaseColor.Connect(0, First);
		break;
	case EGlbTestWire::Nothing:
		break;
	}
	return Material;
}

UMaterialInstanceConstant* FGlbTest::NewInstance(const TCHAR* Name, UMaterialInterface* Parent, const TArray<TPair<FName, UTexture*>>& Textures,
	const TArray<TPair<FName, FLinearColor>>& Vectors)
{
	UMaterialInstanceConstant* Instance = NewObject<UMaterialInstanceConstant>(CreatePackage(*(FString(TEXT("/Game/GlbTest/")) + Name)), Name,
		RF_Public | RF_Standalone);
	// Parameters that are not overridden below keep the value of this parent.
	Instance->SetParentEditorOnly(Parent);
	for (const TPair<FName, UTexture*>& Texture : Textures) { Instance->SetTextureParameterValueEditorOnly(FMaterialParameterInfo(Texture.Key), Texture.Value); }
	for (const TPair<FName, FLinearColor>& Vector : Vectors) { Instance->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(Vector.Key), Vector.Value); }
	return Instance;
}

TArray<uint8> FGlbTest::HandGlb(const FString& Json, const TArray<uint8>& Bin, bool bNoBin, int64 JsonLength, int64 BinLength)
{
	const FTCHARToUTF8 Utf8(Json);
	// The length is counted in UTF-8 bytes, not in characters, so text outside ASCII still gets a
	// correct chunk length.
	TArray<uint8> Text(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
	// Writes the low byte first whatever the machine's own order: 28 becomes 1C 00 00 00.
	auto Word = [](TArray<uint8>& Out, uint32 Value) {
		for (int32 Byte = 0; Byte < 4; ++Byte) { Out.Add((uint8)(Value >> (8 * Byte))); }
	};
	TArray<uint8> File;
	Word(File, 0x46546C67);
	Word(File, 2);
	// 28 is five words before the text and two before the buffer bytes: 20 + 8. Text and bytes go
	// in as given, without padding, so a caller that needs aligned chunks pads them itself.
	Word(File, (uint32)(28 + Text.Num() + Bin.Num()));
	// A given length changes only this field and not the bytes that follow, which lets a test make
	// a file that contradicts itself. Zero counts as given. The 64-bit parameter leaves room for
	// the full unsigned range beside the negative "use the real one".
	Word(File, (uint32)(JsonLength >= 0 ? JsonLength : Text.Num()));
	Word(File, 0x4E4F534A);
	File.Append(Text);
	if (!bNoBin)
	{
		Word(File, (uint32)(BinLength >= 0 ? BinLength : Bin.Num()));
		Word(File, 0x004E4942);
		File.Append(Bin);
	}
	return File;
}

bool FGlbTest::DecodePng(const TArray<uint8>& Png, int32& OutWidth, int32& OutHeight, TArray<uint8>& OutBgra)
{
	IImageWrapperModule& Wrappers = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
	const TSharedPtr<IImageWrapper> Wrapper = Wrappers.CreateImageWrapper(EImageFormat::PNG);
	// On failure the width and height are left untouched, so callers must check the result before
	// using them.
	if (!Wrapper.IsValid() || !Wrapper->SetCompressed(Png.GetData(), Png.Num()) || !Wrapper->GetRaw(ERGBFormat::BGRA, 8, OutBgra)) { return false; }
	OutWidth = Wrapper->GetWidth();
	OutHeight = Wrapper->GetHeight();
	return true;
}

TArray<uint8> FGlbTest::SourcePixels(const UTexture* Texture)
{
	// Only the top mip is read. Converting it to sRGB BGRA8 gives the layout DecodePng returns,
	// whatever format the source has.
	FImage Image;
	if (!Texture || !Texture->Source.GetMipImage(Image, 0)) { return {}; }
	Image.ChangeFormat(ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	return Image.RawData;
}
