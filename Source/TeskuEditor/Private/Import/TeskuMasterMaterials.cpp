/*
 * Finds, builds or upgrades the two parent materials that live in the plugin's content, one plain
 * and one with displacement. EnsureMasterMaterial looks in memory, then on disk, and returns at
 * once if IsCurrent accepts what it finds. Otherwise it gathers default textures through
 * EnsureDefaultTexture, empties the old material or creates a new one, and has BuildGraph wire the
 * nodes through FMasterGraph. Flags are set before the recompile, and saving comes last. The
 * parameter names used in the graph are the contract with material instances and with IsCurrent.
 */
#include "TeskuMaterialBuilder.h"

#include "Templates/Casts.h"
#include "EditorAssetSubsystem.h"
#include "Engine/EngineContent.h"
#include "Engine/Texture2D.h"
#include "Factories/MaterialFactoryNew.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionAppendVector.h"
#include "Materials/MaterialExpressionComponentMask.h"
#include "Materials/MaterialExpressionConstant.h"
#include "Materials/MaterialExpressionMultiply.h"
#include "Materials/MaterialExpressionScalarParameter.h"
#include "Materials/MaterialExpressionStaticSwitchParameter.h"
#include "Materials/MaterialExpressionTextureSampleParameter2D.h"
#include "Materials/MaterialExpressionVectorParameter.h"
#include "Misc/PackageName.h"
#include "TeskuAssetPackages.h"
#include "TeskuLog.h"
#include "TeskuTextureBuilder.h"
#include "UObject/Package.h"

// Masters and default textures are looked up by these paths, so a changed name leads to a new
// asset while existing instances keep pointing at the old one.
const TCHAR* const FTeskuMaterialBuilder::MastersFolder = TEXT("/Tesku/Materials");
const TCHAR* const FTeskuMaterialBuilder::BaseMasterName = TEXT("M_Tesku_Base");
const TCHAR* const FTeskuMaterialBuilder::DisplacedMasterName = TEXT("M_Tesku_Base_Displaced");

namespace Tesku::Private::MasterMaterials
{
	// Outputs of a texture sample, by channel.
	constexpr int32 OutRGB = 0;
	constexpr int32 OutR = 1;
	constexpr int32 OutG = 2;
	constexpr int32 OutB = 3;
	constexpr int32 OutA = 4;

	bool HasName(const TArray<FName>& Names, const TCHAR* Name)
	{
		return Names.Contains(FName(Name));
	}

	// Judges a master by the features it has, not by a version number. A change to BuildGraph
	// reaches masters already saved only if a test for it is added here; conversely, a test that
	// BuildGraph's result can't pass would cause a rebuild on every call.
	bool IsCurrent(UMaterial* Master, bool bDisplaced)
	{
		if (!Master || !Master->bUsedWithNanite)
		{
			return false;
		}
		TArray<FName> Switches;
		UMaterialEditingLibrary::GetStaticSwitchParameterNames(Master, Switches);
		if (!HasName(Switches, TEXT("UseSpecularMap")))
		{
			return false;
		}
		if (!bDisplaced)
		{
			return true;
		}
		TArray<FName> Textures;
		UMaterialEditingLibrary::GetTextureParameterNames(Master, Textures);
		// Displacement needs both the Height parameter and tessellation, so a master with just one
		// of them is rebuilt.
		return HasName(Textures, TEXT("Height")) && Master->bEnableTessellation;
	}

	/** Builds the master's graph; a node that cannot be made is left out with the links that need it. */
	class FMasterGraph
	{
	public:
		explicit FMasterGraph(UMaterial& InMaterial) : Material(InMaterial) {}

		template <class T>
		T* Make(int32 X, int32 Y)
		{
			// The new expression is added to the material straight away; the result can be null,
			// and callers check it before use.
			return Cast<T>(UMaterialEditingLibrary::CreateMaterialExpression(&Material, T::StaticClass(), X, Y));
		}

		UMaterialExpressionTextureSampleParameter2D* Texture(const TCHAR* Name, UTexture* Default, EMaterialSamplerType Sampler, int32 X, int32 Y)
		{
			UMaterialExpressionTextureSampleParameter2D* Node = Make<UMaterialExpressionTextureSampleParameter2D>(X, Y);
			if (Node)
			{
				Node->ParameterName = Name;
				Node->Texture = Default;
				Node->SamplerType = Sampler;
			}
			return Node;
		}

		UMaterialExpressionScalarParameter* Scalar(const TCHAR* Name, float Default, int32 X, int32 Y)
		{
			UMaterialExpressionScalarParameter* Node = Make<UMaterialExpressionScalarParameter>(X, Y);
			if (Node)
			{
				Node->ParameterName = Name;
				Node->DefaultValue = Default;
			}
			return Node;
		}

		// T must have inputs named A and B, as multiply and append nodes do. A missing input gives
		// null before any node is made, so the gap passes down the chain until Feed ignores it,
		// and no half-wired node is left behind.
		template <class T>
		T* TwoInputs(UMaterialExpression* A, int32 OutA, UMaterialExpression* B, int32 OutB, int32 X, int32 Y)
		{
			if (!A || !B)
			{
				return nullptr;
			}
			T* Node = Make<T>(X, Y);
			if (Node)
			{
				Node->A.Connect(OutA, A);
				Node->B.Connect(OutB, B);
			}
			return Node;
		}

		// Passes on the chosen channels of the input's first output; with one flag set, the result
		// is a single value.
		UMaterialExpressionComponentMask* Mask(UMaterialExpression* Input, bool bR, bool bG, bool bB, int32 X, int32 Y)
		{
			if (!Input)
			{
				return nullptr;
			}
			UMaterialExpressionComponentMask* Node = Make<UMaterialExpressionComponentMask>(X, Y);
			if (Node)
			{
				Node->Input.Connect(0, Input);
				Node->R = bR;
				Node->G = bG;
				Node->B = bB;
			}
			return Node;
		}

		// A null source leaves the material property unconnected, so it keeps Unreal's default
		// value.
		void Feed(EMaterialProperty Property, UMaterialExpression* From, int32 Output = 0)
		{
			if (FExpressionInput* Input = From ? Material.GetExpressionInputForProperty(Property) : nullptr)
			{
				Input->Connect(Output, From);
			}
		}

	private:
		UMaterial& Material;
	};

	// Expects a material without expressions, since it adds nodes and never looks for existing
	// ones. Any of the textures may be null; the sampler is then made without a default.
	void BuildGraph(UMaterial& Material, bool bDisplaced, UTexture* White, UTexture* Mask, UTexture* Orm, UTexture* Normal)
	{
		FMasterGraph Graph(Material);
		UMaterialExpression* BaseColor = Graph.Texture(TEXT("BaseColor"), White, SAMPLERTYPE_Color, -900, -500);
		UMaterialExpressionVectorParameter* Tint = Graph.Make<UMaterialExpressionVectorParameter>(-900, -300);
		if (Tint)
		{
			Tint->ParameterName = TEXT("BaseColorTint");
			Tint->DefaultValue = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f);
		}
		// White times a white tint is white, so an instance can set the map, the tint or both
		// without the unused one altering the result.
		Graph.Feed(MP_BaseColor, Graph.TwoInputs<UMaterialExpressionMultiply>(BaseColor, OutRGB, Tint, 0, -500, -450));

		UMaterialExpression* OrmSample = Graph.Texture(TEXT("ORM"), Orm, SAMPLERTYPE_Masks, -1300, -100);
		// The packed map holds occlusion in red, roughness in green and metallic in blue.
		// Appending blue, green, then red reorders it to metallic, roughness, occlusion, the order
		// the masks below expect.
		UMaterialExpression* PackedPair = Graph.TwoInputs<UMaterialExpressionAppendVector>(OrmSample, OutB, OrmSample, OutG, -1000, -100);
		UMaterialExpression* PackedTriple = Graph.TwoInputs<UMaterialExpressionAppendVector>(PackedPair, 0, OrmSample, OutR, -800, -100);

		UMaterialExpression* Metallic = Graph.Texture(TEXT("Metallic"), Mask, SAMPLERTYPE_Masks, -1300, 200);
		UMaterialExpression* MetallicScale = Graph.Scalar(TEXT("MetallicScale"), 1.0f, -1300, 380);
		// The default mask is white, so without a bound map the scale alone is the metallic value:
		// 1 x 0.3 gives 0.3. Roughness works the same way.
		UMaterialExpression* MetallicProduct = Graph.TwoInputs<UMaterialExpressionMultiply>(Metallic, OutR, MetallicScale, 0, -1000, 250);
		UMaterialExpression* Roughness = Graph.Texture(TEXT("Roughness"), Mask, SAMPLERTYPE_Masks, -1300, 500);
		UMaterialExpression* RoughnessScale = Graph.Scalar(TEXT("RoughnessScale"), 1.0f, -1300, 680);
		UMaterialExpression* RoughnessProduct = Graph.TwoInputs<UMaterialExpressionMultiply>(Roughness, OutR, RoughnessScale, 0, -1000, 550);
		// Separate maps bring no occlusion, so a constant 1 fills the third channel, meaning
		// nothing is darkened.
		UMaterialExpressionConstant* FullOcclusion = Graph.Make<UMaterialExpressionConstant>(-1000, 750);
		if (FullOcclusion)
		{
			FullOcclusion->R = 1.0f;
		}
		UMaterialExpression* SeparatePair = Graph.TwoInputs<UMaterialExpressionAppendVector>(MetallicProduct, 0, RoughnessProduct, 0, -800, 300);
		// This must keep the same channel order as the packed triple, because the same three masks
		// read whichever one the switch passes on.
		UMaterialExpression* SeparateTriple = Graph.TwoInputs<UMaterialExpressionAppendVector>(SeparatePair, 0, FullOcclusion, 0, -650, 350);

		UMaterialExpressionStaticSwitchParameter* UseOrm = Graph.Make<UMaterialExpressionStaticSwitchParameter>(-450, 100);
		if (UseOrm)
		{
			// A static switch is settled when the shader is compiled: A is used when it is true, B
			// when false. Instances that differ in it need separate shader permutations, but
			// sample only the maps of their own branch.
			UseOrm->ParameterName = TEXT("UseORM");
			UseOrm->DefaultValue = true;
			if (PackedTriple) { UseOrm->A.Connect(0, PackedTriple); }
			if (SeparateTriple) { UseOrm->B.Connect(0, SeparateTriple); }
		}
		// Red, green and blue of the chosen triple go to metallic, roughness and occlusion in
		// turn.
		Graph.Feed(MP_Metallic, Graph.Mask(UseOrm, true, false, false, -250, 0));
		Graph.Feed(MP_Roughness, Graph.Mask(UseOrm, false, true, false, -250, 120));
		Graph.Feed(MP_AmbientOcclusion, Graph.Mask(UseOrm, false, false, true, -250, 240));

		UMaterialExpression* Specular = Graph.Scalar(TEXT("Specular"), 0.5f, -700, -150);
		UMaterialExpressionStaticSwitchParameter* UseSpecularMap = Graph.Make<UMaterialExpressionStaticSwitchParameter>(-450, -150);
		if (UseSpecularMap)
		{
			UseSpecularMap->ParameterName = TEXT("UseSpecularMap");
			UseSpecularMap->DefaultValue = false;
			// The specular map is the alpha channel of the packed texture, whatever UseORM says.
			// The switch is off by default, so instances use the Specular scalar, 0.5, until they
			// turn it on.
			if (OrmSample) { UseSpecularMap->A.Connect(OutA, OrmSample); }
			if (Specular) { UseSpecularMap->B.Connect(0, Specular); }
		}
		Graph.Feed(MP_Specular, UseSpecularMap);
		Graph.Feed(MP_Normal, Graph.Texture(TEXT("Normal"), Normal, SAMPLERTYPE_Normal, -500, 450), OutRGB);
		if (bDisplaced)
		{
			// The default for Height is the white mask, so an instance without its own map is
			// displaced evenly by the value for 1.
			Graph.Feed(MP_Displacement, Graph.Texture(TEXT("Height"), Mask, SAMPLERTYPE_Masks, -500, 700), OutR);
		}
	}
}

// Looks in memory, then on disk, and creates a one-pixel texture only if both fail. Just the newly
// made ones join CreatedAssets, so the caller's save leaves existing defaults alone. Without an
// asset subsystem the disk step is skipped. Null means that creation failed.
UTexture2D* FTeskuMaterialBuilder::EnsureDefaultTexture(UEditorAssetSubsystem* AssetSubsystem, const FString& Name, uint8 Blue, uint8 Green, uint8 Red,
	ETeskuTextureRole Role, TArray<UObject*>& CreatedAssets, TArray<FString>& Warnings)
{
	const FString ObjectPath = FTeskuAssetPackages::MakeObjectPath(MastersFolder, Name);
	UTexture2D* Found = Cast<UTexture2D>(StaticFindObject(UTexture2D::StaticClass(), nullptr, *ObjectPath));
	if (Found && IsValid(Found))
	{
		return Found;
	}
	if (AssetSubsystem && FPackageName::DoesPackageExist(FTeskuAssetPackages::JoinPackagePath(MastersFolder, Name)) &&
		AssetSubsystem->DoesAssetExist(ObjectPath))
	{
		UTexture2D* Loaded = Cast<UTexture2D>(AssetSubsystem->LoadAsset(ObjectPath));
		if (Loaded && IsValid(Loaded))
		{
			return Loaded;
		}
	}
	// The pixel is given in blue, green, red, alpha order, which is why the parameters run that
	// way; alpha is fully opaque.
	UTexture2D* Made = FTeskuTextureBuilder::CreateTextureFromPixels({Blue, Green, Red, 255}, 1, 1, MastersFolder, Name, Role, 0, Warnings);
	if (Made)
	{
		CreatedAssets.Add(Made);
	}
	return Made;
}

// Returns null only if a new master can't be created. Missing default textures and a failed save
// add warnings, and the material is still returned.
UMaterial* FTeskuMaterialBuilder::EnsureMasterMaterial(TArray<FString>& Warnings, bool bDisplaced)
{
	using namespace Tesku::Private::MasterMaterials;
	const FString Name = bDisplaced ? DisplacedMasterName : BaseMasterName;
	const FString ObjectPath = FTeskuAssetPackages::MakeObjectPath(MastersFolder, Name);
	// Memory comes first because a master built earlier in the session may not have reached the
	// disk.
	UMaterial* Master = Cast<UMaterial>(StaticFindObject(UMaterial::StaticClass(), nullptr, *ObjectPath));
	if (!Master && FPackageName::DoesPackageExist(FTeskuAssetPackages::JoinPackagePath(MastersFolder, Name)))
	{
		Master = Cast<UMaterial>(StaticLoadObject(UMaterial::StaticClass(), nullptr, *ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet));
	}
	// An object marked for destruction can still be found by path; it is treated as absent.
	if (Master && !IsValid(Master))
	{
		Master = nullptr;
	}
	if (IsCurrent(Master, bDisplaced))
	{
		return Master;
	}
	UE_LOG(LogTesku, Log, TEXT("%s the Tesku master material at %s"), Master ? TEXT("Upgrading") : TEXT("Creating"), *ObjectPath);

	UEditorAssetSubsystem* Assets = FindAssetSubsystem();
	TArray<UObject*> Created;
	UTexture2D* White = EnsureDefaultTexture(Assets, TEXT("T_Tesku_DefaultWhite"), 255, 255, 255, ETeskuTextureRole::Color, Created, Warnings);
	UTexture2D* Mask = EnsureDefaultTexture(Assets, TEXT("T_Tesku_DefaultMask"), 255, 255, 255, ETeskuTextureRole::Metallic, Created, Warnings);
	// Blue 0, green 128 and red 255 read as metallic 0, roughness about 0.5 and occlusion 1: a
	// plain, unshadowed, non-metal surface.
	UTexture2D* Orm = EnsureDefaultTexture(Assets, TEXT("T_Tesku_DefaultORM"), 0, 128, 255, ETeskuTextureRole::Orm, Created, Warnings);
	UTexture* Normal = Cast<UTexture>(StaticLoadObject(UTexture::StaticClass(), nullptr, UE::Engine::Content::DefaultNormal, nullptr, LOAD_NoWarn | LOAD_Quiet));
	if (!White || !Mask || !Orm || !Normal)
	{
		Warnings.Add(FString::Printf(TEXT("Some default textures for %s could not be created; the master material may not compile until they are bound."), *Name));
	}

	// Taken before Master is assigned below, since FinishAssetEdit must know whether the asset is
	// new.
	const bool bNew = Master == nullptr;
	if (Master)
	{
		// The same object keeps every instance that points at it.
		Master->Modify();
		// Without this, BuildGraph would add a second set of nodes with the same parameter names
		// beside the old ones.
		UMaterialEditingLibrary::DeleteAllMaterialExpressions(Master);
	}
	else
	{
		TValueOrError<UPackage*, FTeskuError> Package = FTeskuAssetPackages::PrepareAssetPackage(MastersFolder, Name, UMaterial::StaticClass());
		if (Package.HasError())
		{
			Warnings.Add(Package.GetError().Message);
			return nullptr;
		}
		UMaterialFactoryNew* Factory = NewObject<UMaterialFactoryNew>();
		Master = Cast<UMaterial>(Factory->FactoryCreateNew(UMaterial::StaticClass(), Package.GetValue(), FName(*Name), RF_Public | RF_Standalone, nullptr, nullptr));
		if (!Master)
		{
			Warnings.Add(FString::Printf(TEXT("Could not create %s."), *Name));
			return nullptr;
		}
	}
	BuildGraph(*Master, bDisplaced, White, Mask, Orm, Normal);
	// IsCurrent tests this flag; a master without it would be rebuilt on every call.
	Master->bUsedWithNanite = true;
	if (bDisplaced)
	{
		Master->bEnableTessellation = true;
		// The offset is (height - centre) x magnitude, so heights 0, 0.5 and 1 move the surface by
		// -1, 0 and 1 cm.
		Master->DisplacementScaling.Magnitude = 2.0f;
		Master->DisplacementScaling.Center = 0.5f;
	}
	// Comes after the graph and the flags, so that the compiled shaders include both.
	UMaterialEditingLibrary::RecompileMaterial(Master);
	FTeskuAssetPackages::FinishAssetEdit(Master, bNew);
	if (Assets)
	{
		Created.Add(Master);
		// False saves the listed assets even if they are not marked as changed. The textures go
		// with the master, which refers to them.
		if (!Assets->SaveLoadedAssets(Created, false))
		{
			Warnings.Add(FString::Printf(TEXT("%s was created but could not be saved to the plugin content; it will be rebuilt next time."), *Name));
		}
	}
	return Master;
}
