// The plug-in's master materials: made from code with their defaults, found current on a later
// run, rebuilt in place when outdated, and what goes without the editor.
#include "MaterialBuilderTestSupport.h"
#include "Templates/Casts.h"

#include "Editor/EditorBoot.h"
#include "Engine/Texture2D.h"
#include "HAL/FileManager.h"
#include "Import/TeskuMaterialBuilder.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionComponentMask.h"
#include "Materials/MaterialExpressionStaticSwitchParameter.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Misc/PackageName.h"
#include "Testing/LogCapture.h"
#include "Testing/MaterialEditingTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PackageTesting.h"
#include "UObject/Package.h"

namespace
{
	// Lists the parameters by kind, textures, vectors, scalars, then static switches, each name
	// prefixed with its kind, so one array comparison checks names, kinds and order together.
	// Names is reused for the four queries, which relies on every call replacing what the array
	// held; leftovers would turn up again under the wrong prefix.
	TArray<FString> MasterParameterNames(UMaterial* Master)
	{
		TArray<FName> Names;
		TArray<FString> All;
		UMaterialEditingLibrary::GetTextureParameterNames(Master, Names);
		for (const FName& Name : Names) { All.Add(TEXT("texture ") + Name.ToString()); }
		UMaterialEditingLibrary::GetVectorParameterNames(Master, Names);
		for (const FName& Name : Names) { All.Add(TEXT("vector ") + Name.ToString()); }
		UMaterialEditingLibrary::GetScalarParameterNames(Master, Names);
		for (const FName& Name : Names) { All.Add(TEXT("scalar ") + Name.ToString()); }
		UMaterialEditingLibrary::GetStaticSwitchParameterNames(Master, Names);
		for (const FName& Name : Names) { All.Add(TEXT("switch ") + Name.ToString()); }
		return All;
	}

	// Turns an asset name into the package file it is saved as, for example M_Tesku_Base into
	// Materials/M_Tesku_Base.uasset under the content folder. The tests look at the disk through
	// this path, apart from what is in memory.
	FString MasterFile(const FString& ContentDir, const TCHAR* Name)
	{
		return ContentDir / TEXT("Materials") / (FString(Name) + FPackageName::GetAssetPackageExtension());
	}

	class FMasterMaterialTest : public FMaterialBuilderTest
	{
	};
}

TEST_F(FMasterMaterialTest, FreshContentGetsBothMastersAndTheirDefaultsSaved)
{
	FLogCapture Log;
	UMaterial* Base = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
	UMaterial* Displaced = FTeskuMaterialBuilder::EnsureDisplacedMasterMaterial(Warnings);
	ASSERT_NE(Base, nullptr);
	ASSERT_NE(Displaced, nullptr);
	EXPECT_TRUE(Warnings.IsEmpty()) << FString::Join(Warnings, TEXT("\n")).ToUtf8();
	EXPECT_EQ(Base->GetPathName(), FString(TEXT("/Tesku/Materials/M_Tesku_Base.M_Tesku_Base")));
	EXPECT_EQ(Displaced->GetPathName(), FString(TEXT("/Tesku/Materials/M_Tesku_Base_Displaced.M_Tesku_Base_Displaced")));
	EXPECT_TRUE(Log.Contains(TEXT("Creating the Tesku master material at /Tesku/Materials/M_Tesku_Base.M_Tesku_Base")));
	EXPECT_TRUE(Log.Contains(TEXT("Creating the Tesku master material at /Tesku/Materials/M_Tesku_Base_Displaced.M_Tesku_Base_Displaced")));
	for (const TCHAR* Name : {TEXT("M_Tesku_Base"), TEXT("M_Tesku_Base_Displaced"), TEXT("T_Tesku_DefaultWhite"), TEXT("T_Tesku_DefaultMask"), TEXT("T_Tesku_DefaultORM")})
	{
		EXPECT_TRUE(IFileManager::Get().FileExists(*MasterFile(PluginContentDir(), Name))) << FString(Name).ToUtf8();
	}
	EXPECT_TRUE(Base->bUsedWithNanite);
	EXPECT_FALSE(Base->bEnableTessellation);
	EXPECT_TRUE(Displaced->bUsedWithNanite);
	EXPECT_TRUE(Displaced->bEnableTessellation);
	// Magnitude 2 around a centre of 0.5 moves the surface by (height - 0.5) * 2, so a height of 0
	// gives -1 and a height of 1 gives +1.
	EXPECT_FLOAT_EQ(Displaced->DisplacementScaling.Magnitude, 2.0f);
	EXPECT_FLOAT_EQ(Displaced->DisplacementScaling.Center, 0.5f);
	const TArray<FString> Plain = {TEXT("texture BaseColor"), TEXT("texture ORM"), TEXT("texture Metallic"), TEXT("texture Roughness"), TEXT("texture Normal"),
		TEXT("vector BaseColorTint"), TEXT("scalar MetallicScale"), TEXT("scalar RoughnessScale"), TEXT("scalar Specular"), TEXT("switch UseORM"),
		TEXT("switch UseSpecularMap")};
	EXPECT_EQ(MasterParameterNames(Base), Plain);
	TArray<FString> WithHeight = Plain;
	// Index 5 is just past the five textures at 0 to 4 and before BaseColorTint, because
	// MasterParameterNames puts textures first. The array comparison is order sensitive, so
	// another position would fail.
	WithHeight.Insert(TEXT("texture Height"), 5);
	EXPECT_EQ(MasterParameterNames(Displaced), WithHeight);
	EXPECT_TRUE(Base->GetCompileErrors().IsEmpty());

	// The graph's outputs: metallic, roughness and occlusion through UseORM; specular through its switch.
	const UMaterialExpressionComponentMask* MetallicMask =
		Cast<UMaterialExpressionComponentMask>(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Base, MP_Metallic));
	ASSERT_NE(MetallicMask, nullptr);
	EXPECT_TRUE(MetallicMask->R && !MetallicMask->G && !MetallicMask->B);
	const UMaterialExpressionStaticSwitchParameter* UseOrm = Cast<UMaterialExpressionStaticSwitchParameter>(MetallicMask->Input.Expression);
	ASSERT_NE(UseOrm, nullptr);
	EXPECT_EQ(UseOrm->ParameterName, FName(TEXT("UseORM")));
	// UseORM is on and UseSpecularMap, below, is off, so an instance that overrides nothing reads
	// the packed map for metallic, roughness and occlusion and the scalar for specular.
	EXPECT_TRUE(UseOrm->DefaultValue);
	const UMaterialExpressionStaticSwitchParameter* UseSpecular =
		Cast<UMaterialExpressionStaticSwitchParameter>(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Base, MP_Specular));
	ASSERT_NE(UseSpecular, nullptr);
	EXPECT_FALSE(UseSpecular->DefaultValue);
	EXPECT_NE(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Displaced, MP_Displacement), nullptr);
	EXPECT_EQ(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Base, MP_Displacement), nullptr);

	// The packed default: full occlusion, mid roughness, no metal.
	UTexture2D* Orm = FindObject<UTexture2D>(nullptr, TEXT("/Tesku/Materials/T_Tesku_DefaultORM.T_Tesku_DefaultORM"));
	ASSERT_NE(Orm, nullptr);
	TArray<uint8> Mip;
	ASSERT_TRUE(Orm->Source.GetMipData(Mip, 0));
	// The bytes lie as blue, green, red, alpha: blue 0 is metallic, green 128 is roughness at
	// 128/255, about 0.502, and red 255 is occlusion.
	EXPECT_EQ(Mip, TArray<uint8>({0, 128, 255, 255}));
	// The channels are data, not colour. Decoded as sRGB, 128 would be read as about 0.216 instead
	// of 0.502.
	EXPECT_FALSE(Orm->SRGB);
}

// Plays two editor sessions over one project folder. The first saves both masters; shutting down
// and unloading empties memory, so the second has to load them from disk and judge them there.
TEST_F(FMasterMaterialTest, ALaterRunFindsTheSavedMastersCurrent)
{
	ASSERT_NE(FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings), nullptr);
	ASSERT_NE(FTeskuMaterialBuilder::EnsureDisplacedMasterMaterial(Warnings), nullptr);
	const FDateTime Saved = IFileManager::Get().GetTimeStamp(*MasterFile(PluginContentDir(), TEXT("M_Tesku_Base")));
	UE::Editor::Shutdown();
	UE::Testing::UnloadPackages();
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	ASSERT_EQ(FindPackage(nullptr, TEXT("/Tesku/Materials/M_Tesku_Base")), nullptr) << "a fresh process has nothing in memory";

	FLogCapture Log;
	UMaterial* Base = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
	UMaterial* Displaced = FTeskuMaterialBuilder::EnsureDisplacedMasterMaterial(Warnings);
	ASSERT_NE(Base, nullptr);
	ASSERT_NE(Displaced, nullptr);
	// This text is the shared tail of the Creating and Upgrading messages, so its absence rules
	// out both a new master and a rebuild.
	EXPECT_FALSE(Log.Contains(TEXT("the Tesku master material at"))) << "current masters are left as they are";
	EXPECT_FALSE(Base->GetPackage()->IsDirty());
	EXPECT_EQ(IFileManager::Get().GetTimeStamp(*MasterFile(PluginContentDir(), TEXT("M_Tesku_Base"))), Saved) << "nothing saved";
	EXPECT_TRUE(Warnings.IsEmpty());
}

// Spoils a master in one way per case and runs the builder again. The cases share the same two
// masters, so each starts from what the builder left after the one before it.
TEST_F(FMasterMaterialTest, OutdatedMastersAreRebuiltAsTheSameObject)
{
	UMaterial* Base = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
	UMaterial* Displaced = FTeskuMaterialBuilder::EnsureDisplacedMasterMaterial(Warnings);
	ASSERT_NE(Base, nullptr);
	ASSERT_NE(Displaced, nullptr);
	UMaterialInstanceConstant* Child = NewObject<UMaterialInstanceConstant>(CreatePackage(TEXT("/Game/MI_Child")), UMaterialInstanceConstant::StaticClass(),
		TEXT("MI_Child"), RF_Public | RF_Standalone);
	// The child holds a pointer to the Base object, which is why a rebuild has to refill that
	// object: a new one would leave existing instances on the old graph.
	Child->SetParentEditorOnly(Base);

	struct FCase
	{
		const TCHAR* Name;
		bool bDisplaced;
		TFunction<void(UMaterial&)> Outdate;
		bool bRebuilt;
	};
	// Makes an Outdate function that removes one named parameter. The inner lambda copies the
	// pointer, which is enough because the callers pass string literals.
	auto DeleteParameter = [](const TCHAR* Parameter)
	{
		return [Parameter](UMaterial& Master)
		{
			const TConstArrayView<UMaterialExpression*> View = Master.GetExpressions();
			// The view looks into the material's own expression list, which
			// DeleteMaterialExpression changes, so the loop walks a copy.
			for (UMaterialExpression* Expression : TArray<UMaterialExpression*>(View.GetData(), View.Num()))
			{
				if (Expression->GetParameterName() == FName(Parameter)) { UMaterialEditingLibrary::DeleteMaterialExpression(&Master, Expression); }
			}
		};
	};
	// The third case deletes nothing, because the plain master has no Height parameter, and
	// expects no rebuild: a missing Height counts against the displaced master alone.
	const FCase Cases[] = {
		{TEXT("plain without Nanite"), false, [](UMaterial& Master) { Master.bUsedWithNanite = false; }, true},
		{TEXT("plain without UseSpecularMap"), false, DeleteParameter(TEXT("UseSpecularMap")), true},
		{TEXT("plain is never tested for Height"), false, DeleteParameter(TEXT("Height")), false},
		{TEXT("displaced without Height"), true, DeleteParameter(TEXT("Height")), true},
		{TEXT("displaced without tessellation"), true, [](UMaterial& Master) { Master.bEnableTessellation = false; }, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		UMaterial* Master = Case.bDisplaced ? Displaced : Base;
		Case.Outdate(*Master);
		// A new capture starts after the master is spoiled, so an Upgrading line from an earlier
		// case cannot satisfy this one.
		FLogCapture Log;
		UMaterial* Again = FTeskuMaterialBuilder::EnsureMasterMaterial(Warnings, Case.bDisplaced);
		EXPECT_EQ(Again, Master);
		EXPECT_EQ(Log.Contains(TEXT("Upgrading the Tesku master material at ")), Case.bRebuilt);
		EXPECT_TRUE(Again->bUsedWithNanite);
		TArray<FName> Switches;
		UMaterialEditingLibrary::GetStaticSwitchParameterNames(Again, Switches);
		EXPECT_EQ(Switches, TArray<FName>({TEXT("UseORM"), TEXT("UseSpecularMap")}));
	}
	EXPECT_EQ(Child->Parent, Base) << "instances keep their parent";
	EXPECT_TRUE(Warnings.IsEmpty()) << FString::Join(Warnings, TEXT("\n")).ToUtf8();
}

TEST_F(FMasterMaterialTest, WithoutTheEditorTheMasterIsMadeButNotSaved)
{
	UE::Editor::Boot(EEditorBootMode::Commandlet);
	UMaterial* Base = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
	ASSERT_NE(Base, nullptr);
	// Not saving is no failure in this mode, so there is no warning. The missing file and the
	// dirty package together show that the master exists in memory alone.
	EXPECT_TRUE(Warnings.IsEmpty());
	EXPECT_FALSE(IFileManager::Get().FileExists(*MasterFile(PluginContentDir(), TEXT("M_Tesku_Base"))));
	EXPECT_TRUE(Base->GetPackage()->IsDirty());
}

TEST_F(FMasterMaterialTest, ANameTakenByAnotherKindOfAssetIsRefused)
{
	UPackage* Package = CreatePackage(TEXT("/Tesku/Materials/M_Tesku_Base"));
	// The texture sits at the exact object path the master needs, so the builder finds an object
	// there, but of the wrong class. It must return null and warn rather than replace it.
	UTexture2D* Squatter = NewObject<UTexture2D>(Package, UTexture2D::StaticClass(), TEXT("M_Tesku_Base"), RF_Public | RF_Standalone);
	EXPECT_EQ(FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings), nullptr);
	EXPECT_TRUE(Warnings.Contains(TEXT("/Tesku/Materials/M_Tesku_Base exists and is not a Material."))) << FString::Join(Warnings, TEXT("\n")).ToUtf8();
	EXPECT_TRUE(IsValid(Squatter)) << "the other asset stays";

	Warnings.Reset();
	// Marking leaves the object in its package under the same name until garbage is collected, so
	// the name is still occupied when the builder runs again.
	Squatter->MarkAsGarbage();
	UMaterial* Base = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
	ASSERT_NE(Base, nullptr) << "garbage is moved aside";
	EXPECT_EQ(Base->GetPathName(), FString(TEXT("/Tesku/Materials/M_Tesku_Base.M_Tesku_Base")));
}

TEST_F(FMasterMaterialTest, ANodeThatCannotBeMadeIsLeftOutWithItsLinks)
{
	UE::Testing::SetMaterialExpressionCreationRefused(UMaterialExpressionComponentMask::StaticClass());
	UMaterial* Base = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
	// The refusal is lifted before the first assertion: a failed ASSERT_NE returns from the test
	// and would skip this reset.
	UE::Testing::SetMaterialExpressionCreationRefused(nullptr);
	ASSERT_NE(Base, nullptr);
	for (const EMaterialProperty Property : {MP_Metallic, MP_Roughness, MP_AmbientOcclusion})
	{
		EXPECT_EQ(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Base, Property), nullptr) << "fed by a mask that was not made";
	}
	EXPECT_NE(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Base, MP_BaseColor), nullptr);
	EXPECT_NE(UMaterialEditingLibrary::GetMaterialPropertyInputNode(Base, MP_Specular), nullptr);
	const TConstArrayView<UMaterialExpression*> Expressions = Base->GetExpressions();
	for (const UMaterialExpression* Expression : Expressions)
	{
		EXPECT_EQ(Cast<UMaterialExpressionComponentMask>(Expression), nullptr);
		for (const FExpressionInput* Input : Expression->GetInputs())
		{
			// An unlinked input is allowed; what must not remain is a pointer to an expression
			// that the material does not list.
			EXPECT_TRUE(!Input->Expression || Expressions.Contains(Input->Expression)) << "no link to a node that is not in the graph";
		}
	}
}

TEST_F(FMasterMaterialTest, ReadOnlyContentAndAMissingNormalAreWarnedAbout)
{
	UE::Testing::SetSavesRefusedUnder(TEXT("/Tesku/"), true);
	UMaterial* Base = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
	UE::Testing::SetSavesRefusedUnder(TEXT("/Tesku/"), false);
	ASSERT_NE(Base, nullptr) << "the master is still used";
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("M_Tesku_Base was created but could not be saved to the plugin content; it will be rebuilt next time.")}));
	EXPECT_FALSE(IFileManager::Get().FileExists(*MasterFile(PluginContentDir(), TEXT("M_Tesku_Base"))));

	Warnings.Reset();
	const TCHAR* const NormalPackage = TEXT("/Engine/EngineMaterials/DefaultNormal");
	// A copy already in memory could be found despite the package being marked missing, so it is
	// unloaded first.
	if (UPackage* Loaded = FindPackage(nullptr, NormalPackage)) { UE::Testing::UnloadPackages({Loaded}); }
	UE::Testing::SetBuiltInPackageMissing(NormalPackage, true);
	UMaterial* Displaced = FTeskuMaterialBuilder::EnsureDisplacedMasterMaterial(Warnings);
	UE::Testing::SetBuiltInPackageMissing(NormalPackage, false);
	ASSERT_NE(Displaced, nullptr) << "built without the texture";
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("Some default textures for M_Tesku_Base_Displaced could not be created; the master material may not compile until they are bound.")}));
	// Without this flag the loop would pass silently if the Normal parameter itself were gone. The
	// parameter has to stay in the graph, with no texture bound.
	bool bFoundNormal = false;
	for (const UMaterialExpression* Expression : Displaced->GetExpressions())
	{
		if (Expression->GetParameterName() == FName(TEXT("Normal")))
		{
			bFoundNormal = true;
			EXPECT_EQ(Expression->GetReferencedTexture(), nullptr);
		}
	}
	EXPECT_TRUE(bFoundNormal);
}
