// What the plug-in's master shows through its instances: the packed defaults, the separate maps
// with their scales, and the specular switch, worked out from the graph and the textures' pixels.
#include "MaterialBuilderTestSupport.h"

#include "Engine/Texture2D.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Import/TeskuTextureBuilder.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Testing/MaterialEvaluationTesting.h"
#include "UObject/Package.h"

namespace
{
	class FMasterSurfaceTest : public FMaterialBuilderTest
	{
	protected:
		// Each instance gets a package of its own and starts with no overrides, so what it shows
		// comes from the parent until a test sets something.
		UMaterialInstanceConstant* Child(UMaterial* Parent, const TCHAR* Name)
		{
			UMaterialInstanceConstant* Instance = NewObject<UMaterialInstanceConstant>(CreatePackage(*(FString(TEXT("/Game/Surface/")) + Name)),
				UMaterialInstanceConstant::StaticClass(), Name, RF_Public | RF_Standalone);
			Instance->SetParentEditorOnly(Parent);
			return Instance;
		}

		/** A one-pixel linear mask texture of the colour. */
		UTexture2D* Mask(const TCHAR* Name, uint8 R, uint8 G, uint8 B, uint8 A)
		{
			// The arguments come as red, green, blue, alpha, but the pixel is stored blue first:
			// 10, 20, 30, 40 becomes the bytes 30, 20, 10, 40.
			const TArray<uint8> Pixel = {B, G, R, A};
			return FTeskuTextureBuilder::CreateTextureFromPixels(Pixel, 1, 1, TEXT("/Game/Surface"), Name, ETeskuTextureRole::Orm, 0, Warnings);
		}
	};
}

// Three instances of one master are evaluated at the centre of the texture: one without overrides,
// one on separate maps, one on a packed map. The mask textures have a single pixel, so the
// expected values are plain fractions of 255.
TEST_F(FMasterSurfaceTest, TheMasterThroughItsInstances)
{
	UMaterial* Base = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
	ASSERT_NE(Base, nullptr);
	const FVector2D Middle(0.5, 0.5);

	const UE::Testing::FMaterialSurface Plain = UE::Testing::EvaluateMaterial(Child(Base, TEXT("MI_Plain")), Middle);
	ASSERT_TRUE(Plain.bEvaluated);
	EXPECT_FLOAT_EQ(Plain.AmbientOcclusion, 1.0f) << "no ORM set: the packed default";
	EXPECT_FLOAT_EQ(Plain.Roughness, 128.0f / 255.0f);
	EXPECT_FLOAT_EQ(Plain.Metallic, 0.0f);
	EXPECT_FLOAT_EQ(Plain.Specular, 0.5f);
	EXPECT_TRUE(Plain.BaseColor.Equals(FLinearColor::White));

	UMaterialInstanceConstant* Separate = Child(Base, TEXT("MI_Separate"));
	UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(Separate, TEXT("UseORM"), false);
	UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Separate, TEXT("Metallic"), Mask(TEXT("T_Metal"), 200, 0, 0, 255));
	UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Separate, TEXT("Roughness"), Mask(TEXT("T_Rough"), 100, 0, 0, 255));
	UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(Separate, TEXT("MetallicScale"), 0.5f);
	UMaterialEditingLibrary::SetMaterialInstanceScalarParameterValue(Separate, TEXT("RoughnessScale"), 2.0f);
	// The packed map is set although UseORM is off, so that a leak would be noticed: occlusion
	// would then be 10/255 instead of 1.
	UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Separate, TEXT("ORM"), Mask(TEXT("T_Packed"), 10, 20, 30, 40));
	const UE::Testing::FMaterialSurface Maps = UE::Testing::EvaluateMaterial(Separate, Middle);
	ASSERT_TRUE(Maps.bEvaluated);
	// That is about 0.392 for metallic and 0.784 for roughness. Both stay below 1, so a clamp
	// could not hide a wrong scale.
	EXPECT_FLOAT_EQ(Maps.Metallic, 200.0f / 255.0f * 0.5f) << "UseORM off: the maps times their scales";
	EXPECT_FLOAT_EQ(Maps.Roughness, 100.0f / 255.0f * 2.0f);
	EXPECT_FLOAT_EQ(Maps.AmbientOcclusion, 1.0f) << "and full occlusion, whatever the ORM holds";

	UMaterialInstanceConstant* Packed = Child(Base, TEXT("MI_Packed"));
	// UseORM stays at its default, on. The four channels differ, so a swapped one shows: red 10 is
	// occlusion, green 20 roughness, blue 30 metallic, alpha 40 the optional specular.
	UMaterialEditingLibrary::SetMaterialInstanceTextureParameterValue(Packed, TEXT("ORM"), Mask(TEXT("T_Packed2"), 10, 20, 30, 40));
	const UE::Testing::FMaterialSurface Scalar = UE::Testing::EvaluateMaterial(Packed, Middle);
	EXPECT_FLOAT_EQ(Scalar.Specular, 0.5f) << "UseSpecularMap off: the scalar, whatever the alpha";
	EXPECT_FLOAT_EQ(Scalar.AmbientOcclusion, 10.0f / 255.0f);
	EXPECT_FLOAT_EQ(Scalar.Roughness, 20.0f / 255.0f);
	EXPECT_FLOAT_EQ(Scalar.Metallic, 30.0f / 255.0f);
	// The same instance is evaluated again with one switch flipped, so the change from 0.5 to
	// 40/255, about 0.157, comes from that switch.
	UMaterialEditingLibrary::SetMaterialInstanceStaticSwitchParameterValue(Packed, TEXT("UseSpecularMap"), true);
	EXPECT_FLOAT_EQ(UE::Testing::EvaluateMaterial(Packed, Middle).Specular, 40.0f / 255.0f) << "on: the ORM alpha";
	EXPECT_TRUE(Warnings.IsEmpty()) << FString::Join(Warnings, TEXT("\n")).ToUtf8();
}
