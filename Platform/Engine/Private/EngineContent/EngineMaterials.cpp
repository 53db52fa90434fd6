// The engine's default materials and textures: the basic shape material with its "Color"
// parameter, the world grid and default materials, the flat normal map, the default texture and
// the daylight sky cube map.
#include "Engine/EngineContent.h"

#include "Engine/Texture2D.h"
#include "Engine/TextureCube.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionConstant.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::EngineMaterials
{
	// Standalone keeps an asset through garbage collection when nothing refers to it, and public
	// lets objects in other packages point at it.
	const EObjectFlags AssetFlags = RF_Public | RF_Standalone;

	// The material is the node's outer and also lists the node among its expressions. X and Y only
	// place the node in the graph editor and have no effect on shading.
	template <class T>
	T* AddNode(UMaterial& Material, int32 X, int32 Y)
	{
		T* Node = NewObject<T>(&Material);
		Node->MaterialExpressionEditorX = X;
		Node->MaterialExpressionEditorY = Y;
		Material.AddExpression(Node);
		return Node;
	}

	void ConstantRoughness(UMaterial& Material, float Value)
	{
		UMaterialExpressionConstant* Roughness = AddNode<UMaterialExpressionConstant>(Material, -300, 200);
		Roughness->R = Value;
		Material.Roughness.Connect(0, Roughness);
	}

	// Material instances find the tint by the parameter name "Color", so that text must stay as it
	// is. The graph is wired and both usage flags are set before the recompile, so the shaders
	// come from the finished material.
	void BuildBasicShapeMaterial(UPackage& Package)
	{
		UMaterial* Material = NewObject<UMaterial>(&Package, FName(TEXT("BasicShapeMaterial")), AssetFlags);
		UMaterialExpressionVectorParameter* Color = AddNode<UMaterialExpressionVectorParameter>(*Material, -300, 0);
		Color->ParameterName = TEXT("Color");
		Color->DefaultValue = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
		Material->BaseColor.Connect(0, Color);
		ConstantRoughness(*Material, 0.5f);
		Material->bUsedWithStaticLighting = true;
		Material->bUsedWithInstancedStaticMeshes = true;
		Material->ForceRecompileForRendering();
	}

	// Serves the world grid and default materials, which differ only in name: both pass 0.5 for
	// each colour channel. The colour is a constant, not a parameter, so an instance cannot change
	// it.
	void BuildGreyMaterial(UPackage& Package, const TCHAR* Name, const FLinearColor& Grey)
	{
		UMaterial* Material = NewObject<UMaterial>(&Package, FName(Name), AssetFlags);
		UMaterialExpressionConstant3Vector* Colour = AddNode<UMaterialExpressionConstant3Vector>(*Material, -300, 0);
		Colour->Constant = Grey;
		Material->BaseColor.Connect(0, Colour);
		ConstantRoughness(*Material, 0.5f);
		Material->ForceRecompileForRendering();
	}

	// Makes a 4 by 4 texture of one colour with a single mip. bSRGB says whether the bytes are
	// gamma-encoded colour, as for the default texture, or plain data, as for the normal map.
	UTexture2D* NewSolidTexture(UPackage& Package, const TCHAR* Name, FColor Pixel, bool bSRGB)
	{
		UTexture2D* Texture = NewObject<UTexture2D>(&Package, FName(Name), AssetFlags);
		// TSF_BGRA8 wants blue first, while FColor's constructor takes red first.
		const uint8 Bytes[4] = {Pixel.B, Pixel.G, Pixel.R, Pixel.A};
		TArray<uint8> Pixels;
		// 16 texels of 4 bytes make the 64 bytes that a 4 by 4 source needs.
		for (int32 Index = 0; Index < 4 * 4; ++Index) { Pixels.Append(Bytes, 4); }
		Texture->Source.Init(4, 4, 1, 1, TSF_BGRA8, Pixels.GetData());
		Texture->SRGB = bSRGB;
		Texture->UpdateResource();
		return Texture;
	}

	// The colour stands for a normal pointing straight out of the surface: 128 / 255 * 2 - 1 is
	// about 0 for X and Y, and 255 gives 1 for Z. Read as sRGB, the 128s would no longer decode to
	// zero.
	void BuildDefaultNormal(UPackage& Package)
	{
		UTexture2D* Texture = NewSolidTexture(Package, TEXT("DefaultNormal"), FColor(128, 128, 255, 255), false);
		Texture->CompressionSettings = TC_Normalmap;
		Texture->LODGroup = TEXTUREGROUP_WorldNormalMap;
	}

	void BuildDaylightCubemap(UPackage& Package)
	{
		UTextureCube* Cube = NewObject<UTextureCube>(&Package, FName(TEXT("DaylightAmbientCubemap")), AssetFlags);
		// Six faces of 8x8: a blue sky above, a pale horizon around, a dark ground below.
		constexpr int32 Side = 8;
		// Cube faces run +X, -X, +Y, -Y, +Z, -Z, so the four horizon faces come first, then the
		// sky, then the ground.
		const FColor Faces[6] = {FColor(170, 200, 235), FColor(170, 200, 235), FColor(170, 200, 235), FColor(170, 200, 235), FColor(90, 140, 220), FColor(60, 55, 50)};
		TArray<uint8> Pixels;
		for (const FColor& Face : Faces)
		{
			for (int32 Index = 0; Index < Side * Side; ++Index) { Pixels.Append({Face.B, Face.G, Face.R, 255}); }
		}
		Cube->Source.Init(Side, Side, 6, 1, TSF_BGRA8, Pixels.GetData());
		Cube->LODGroup = TEXTUREGROUP_Skybox;
		Cube->UpdateResource();
	}

	struct FRegistration
	{
		FRegistration()
		{
			using UE::CoreUObject::RegisterBuiltInPackage;
			RegisterBuiltInPackage(TEXT("/Engine/BasicShapes/BasicShapeMaterial"), &BuildBasicShapeMaterial);
			RegisterBuiltInPackage(TEXT("/Engine/EngineMaterials/WorldGridMaterial"),
				[](UPackage& Package) { BuildGreyMaterial(Package, TEXT("WorldGridMaterial"), FLinearColor(0.5f, 0.5f, 0.5f, 1.0f)); });
			RegisterBuiltInPackage(TEXT("/Engine/EngineMaterials/DefaultMaterial"),
				[](UPackage& Package) { BuildGreyMaterial(Package, TEXT("DefaultMaterial"), FLinearColor(0.5f, 0.5f, 0.5f, 1.0f)); });
			RegisterBuiltInPackage(TEXT("/Engine/EngineMaterials/DefaultNormal"), &BuildDefaultNormal);
			RegisterBuiltInPackage(TEXT("/Engine/EngineResources/DefaultTexture"),
				[](UPackage& Package) { NewSolidTexture(Package, TEXT("DefaultTexture"), FColor(128, 128, 128, 255), true); });
			RegisterBuiltInPackage(TEXT("/Engine/MapTemplates/Sky/DaylightAmbientCubemap"), &BuildDaylightCubemap);
		}
	};
	// Constructed during static initialisation, which is what registers the builders; nothing else
	// has to call into this namespace.
	const FRegistration Registration;
}

UMaterial* UMaterial::GetDefaultMaterial(EMaterialDomain Domain)
{
	return LoadObject<UMaterial>(nullptr, UE::Engine::Content::WorldGridMaterial);
}
