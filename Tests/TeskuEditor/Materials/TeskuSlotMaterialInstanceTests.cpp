// Slot material instances: made from the parent with the slot's textures and values, rebuilt in
// place keeping what a user changed by hand, and addressed through the project's parameter names.
#include "MaterialBuilderTestSupport.h"
#include "Templates/Casts.h"

#include "EditorAssetSubsystem.h"
#include "Engine/Texture2D.h"
#include "Import/TeskuMaterialBuilder.h"
#include "MaterialEditingLibrary.h"
#include "Materials/Material.h"
#include "Materials/MaterialInstanceConstant.h"
#include "Settings/TeskuProjectSettings.h"
#include "UObject/Package.h"

namespace
{
	// The tests build slot material instances from a master and build them again under the same
	// name, checking what is replaced and what is kept. A build leaves a record on the instance,
	// and the next build uses it to tell the plug-in's own values from those changed by hand. Hand
	// edits are kept and reported in Warnings, the rest follows the new arguments. The order of
	// the builds inside a test therefore matters, since each one starts from the instance and the
	// record the last one left.
	const FString SlotFolder = TEXT("/Game/Tesku/Chair");

	// Looks only at the values stored on the instance, not at what it inherits from the parent. -1
	// means that there is no stored value, which works because the scalars checked here are not
	// negative.
	float OwnScalarOf(const UMaterialInstanceConstant* Instance, const TCHAR* Name)
	{
		for (const FScalarParameterValue& Value : Instance->ScalarParameterValues)
		{
			if (Value.ParameterInfo.Name == FName(Name)) { return Value.ParameterValue; }
		}
		return -1.0f;
	}

	// Null means that the instance stores no texture under the name, or stores an empty one. A
	// texture inherited from the parent is not seen.
	UTexture* OwnTextureOf(const UMaterialInstanceConstant* Instance, const TCHAR* Name)
	{
		for (const FTextureParameterValue& Value : Instance->TextureParameterValues)
		{
			if (Value.ParameterInfo.Name == FName(Name)) { return Value.ParameterValue; }
		}
		return nullptr;
	}

	// Unlike the two helpers above, this asks the editing library, which also resolves a value
	// that comes from the parent.
	bool SwitchOf(UMaterialInstanceConstant* Instance, const TCHAR* Name)
	{
		return UMaterialEditingLibrary::GetMaterialInstanceStaticSwitchParameterValue(Instance, FName(Name));
	}

	class FSlotInstanceTest : public FMaterialBuilderTest
	{
	protected:
		void SetUp() override
		{
			FMaterialBuilderTest::SetUp();
			Master = FTeskuMaterialBuilder::EnsureBaseMasterMaterial(Warnings);
			// A fatal failure in SetUp keeps the test body from running, so the tests can use
			// Master without checking it.
			ASSERT_NE(Master, nullptr);
			// Several tests compare the whole list, so messages from making the master must not be
			// in it.
			Warnings.Reset();
		}

		// Wraps the long parameter list and lets a test name only what it is about. The order
		// differs from the builder's, and neighbouring textures or floats can be swapped without a
		// compile error. No normal map can be passed here.
		UMaterialInstanceConstant* Build(const TCHAR* Name, UMaterialInterface* Parent, UTexture* BaseColor, float Specular, float RoughnessScale,
			UTexture* Orm = nullptr, UTexture* Roughness = nullptr, bool bSpecularInOrmAlpha = false, UTexture* Height = nullptr, float Magnitude = 0.0f,
			float Centre = 0.5f, const FLinearColor& Tint = FLinearColor(1.0f, 1.0f, 1.0f, 1.0f))
		{
			return FTeskuMaterialBuilder::BuildSlotMaterialInstance(SlotFolder, Name, Parent, BaseColor, Orm, nullptr, Roughness, nullptr, Specular, Tint, Warnings,
				1.0f, RoughnessScale, bSpecularInOrmAlpha, Height, Magnitude, Centre);
		}

		// The displaced master serves merely as a parent other than Master. Its messages go to a
		// throw-away list so that Warnings holds just those of the builds.
		UMaterial* OtherParent()
		{
			TArray<FString> Ignored;
			return FTeskuMaterialBuilder::EnsureDisplacedMasterMaterial(Ignored);
		}

		UMaterial* Master = nullptr;
	};
}

TEST_F(FSlotInstanceTest, HandEditsSurviveRebuildsUntilTheRecordGoes)
{
	UTexture2D* First = HandTexture(TEXT("T_First"));
	UTexture2D* Second = HandTexture(TEXT("T_Second"));
	UMaterialInstanceConstant* Instance = Build(TEXT("MI_Chair_Seat"), Master, First, 0.5f, 0.3f);
	ASSERT_NE(Instance, nullptr);
	EXPECT_EQ(Instance->GetPathName(), SlotFolder + TEXT("/MI_Chair_Seat.MI_Chair_Seat"));
	EXPECT_EQ(Instance->Parent, Master);
	// The record is what the next build compares the instance with.
	EXPECT_TRUE(FTeskuMaterialBuilder::ReadMaterialRecord(Instance).bFound);
	EXPECT_TRUE(Warnings.IsEmpty());

	// By hand: a brighter specular and another parent.
	UMaterial* Other = OtherParent();
	// The build set 0.5, so 0.9 can only come from a user. RoughnessScale is left at the 0.3 the
	// build gave it.
	Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Specular")), 0.9f);
	Instance->SetParentEditorOnly(Other);

	// All inputs change. The texture and RoughnessScale follow, since they were untouched, while
	// Specular ignores the new 0.3 and the instance ignores Master.
	UMaterialInstanceConstant* Rebuilt = Build(TEXT("MI_Chair_Seat"), Master, Second, 0.3f, 0.7f);
	// The instance is rebuilt in place as the same object, so existing references to it stay good.
	EXPECT_EQ(Rebuilt, Instance);
	EXPECT_EQ(OwnTextureOf(Instance, TEXT("BaseColor")), Second);
	EXPECT_FLOAT_EQ(OwnScalarOf(Instance, TEXT("RoughnessScale")), 0.7f);
	EXPECT_FLOAT_EQ(OwnScalarOf(Instance, TEXT("Specular")), 0.9f);
	EXPECT_EQ(Instance->Parent, Other);
	EXPECT_EQ(Warnings, TArray<FString>({
		FString::Printf(TEXT("MI_Chair_Seat keeps the parent material it was given (%s)."), *Other->GetPathName()),
		TEXT("MI_Chair_Seat keeps its Specular (0.9), changed by hand."),
	}));

	Warnings.Reset();
	// A second rebuild must still see 0.9 as a hand edit. If the first rebuild had recorded the
	// kept value as its own, this one would replace it with 0.2.
	Build(TEXT("MI_Chair_Seat"), Master, Second, 0.2f, 0.7f);
	EXPECT_FLOAT_EQ(OwnScalarOf(Instance, TEXT("Specular")), 0.9f) << "the protection lasts";
	// The parent and the specular are reported again with every build that keeps them.
	EXPECT_EQ(Warnings.Num(), 2);

	Warnings.Reset();
	// Without the record nothing can be recognised as a hand edit, so the next build sets
	// everything, the parent included.
	UEditorAssetSubsystem::Get()->RemoveMetadataTag(Instance, TEXT("TeskuMaterial"));
	Build(TEXT("MI_Chair_Seat"), Master, Second, 0.2f, 0.7f);
	EXPECT_FLOAT_EQ(OwnScalarOf(Instance, TEXT("Specular")), 0.2f);
	EXPECT_EQ(Instance->Parent, Master);
	EXPECT_TRUE(Warnings.IsEmpty());
}

TEST_F(FSlotInstanceTest, TexturesSwitchesAndDisplacement)
{
	UTexture2D* Roughness = HandTexture(TEXT("T_R"));
	UTexture2D* Orm = HandTexture(TEXT("T_ORM"));
	UTexture2D* Height = HandTexture(TEXT("T_H"));
	UMaterialInstanceConstant* Instance = Build(TEXT("MI_Slot"), Master, nullptr, 0.5f, 1.0f, nullptr, Roughness);
	ASSERT_NE(Instance, nullptr);
	EXPECT_EQ(OwnTextureOf(Instance, TEXT("Roughness")), Roughness);
	EXPECT_FALSE(SwitchOf(Instance, TEXT("UseORM")));
	EXPECT_FALSE(SwitchOf(Instance, TEXT("UseSpecularMap")));

	// An ORM replaces the roughness map: the old value goes back to the parent's.
	Build(TEXT("MI_Slot"), Master, nullptr, 0.5f, 1.0f, Orm, nullptr, true);
	// Null from the instance's own values: the override is removed, not merely switched off by
	// UseORM.
	EXPECT_EQ(OwnTextureOf(Instance, TEXT("Roughness")), nullptr);
	EXPECT_EQ(OwnTextureOf(Instance, TEXT("ORM")), Orm);
	EXPECT_TRUE(SwitchOf(Instance, TEXT("UseORM")));
	EXPECT_TRUE(SwitchOf(Instance, TEXT("UseSpecularMap")));
	// The same ORM without specular in its alpha: only UseSpecularMap goes back, so the two
	// switches are set independently.
	Build(TEXT("MI_Slot"), Master, nullptr, 0.5f, 1.0f, Orm, nullptr, false);
	EXPECT_TRUE(SwitchOf(Instance, TEXT("UseORM")));
	EXPECT_FALSE(SwitchOf(Instance, TEXT("UseSpecularMap")));

	struct FCase
	{
		float Magnitude;
		float Centre;
		float ExpectedMagnitude;
		float ExpectedCentre;
	};
	// The first case passes unchanged. A magnitude of -1 becomes 0, and the centres 1.5 and -0.5
	// become 1 and 0. The magnitude has no upper bound of 1, as 5 and 2 show.
	for (const FCase& Case : {FCase{5.0f, 0.2509804f, 5.0f, 0.2509804f}, FCase{-1.0f, 1.5f, 0.0f, 1.0f}, FCase{2.0f, -0.5f, 2.0f, 0.0f}})
	{
		Build(TEXT("MI_Slot"), Master, nullptr, 0.5f, 1.0f, Orm, nullptr, false, Height, Case.Magnitude, Case.Centre);
		EXPECT_TRUE(Instance->BasePropertyOverrides.bOverride_DisplacementScaling);
		EXPECT_FLOAT_EQ(Instance->BasePropertyOverrides.DisplacementScaling.Magnitude, Case.ExpectedMagnitude);
		EXPECT_FLOAT_EQ(Instance->BasePropertyOverrides.DisplacementScaling.Center, Case.ExpectedCentre);
		// Stored although the plain master has no Height parameter.
		EXPECT_EQ(OwnTextureOf(Instance, TEXT("Height")), Height);
	}
	// Leaving out the height map has to undo the displacement fully: the scaling override, the
	// texture and its entry in the record.
	Build(TEXT("MI_Slot"), Master, nullptr, 0.5f, 1.0f, Orm);
	EXPECT_FALSE(Instance->BasePropertyOverrides.bOverride_DisplacementScaling);
	EXPECT_EQ(OwnTextureOf(Instance, TEXT("Height")), nullptr);
	EXPECT_FALSE(FTeskuMaterialBuilder::ReadMaterialRecord(Instance).Textures.Contains(TEXT("Height")));
	// No build in this test follows a hand edit, so a warning would mean that the plug-in mistook
	// its own values for a user's.
	EXPECT_TRUE(Warnings.IsEmpty()) << FString::Join(Warnings, TEXT("\n")).ToUtf8();
}

TEST_F(FSlotInstanceTest, HandEditThresholds)
{
	UMaterialInstanceConstant* Instance = Build(TEXT("MI_Edge"), Master, nullptr, 0.5f, 1.0f);
	ASSERT_NE(Instance, nullptr);
	// Both edits sit on the threshold, where scalars and colours are judged differently. The next
	// build asks for clearly different values, so it shows which edit was kept.
	Instance->SetScalarParameterValueEditorOnly(FMaterialParameterInfo(TEXT("Specular")), 0.5001f);
	Instance->SetVectorParameterValueEditorOnly(FMaterialParameterInfo(TEXT("BaseColorTint")), FLinearColor(0.9999f, 1.0f, 1.0f, 1.0f));
	Build(TEXT("MI_Edge"), Master, nullptr, 0.3f, 1.0f, nullptr, nullptr, false, nullptr, 0.0f, 0.5f, FLinearColor(0.5f, 0.5f, 0.5f, 1.0f));
	EXPECT_FLOAT_EQ(OwnScalarOf(Instance, TEXT("Specular")), 0.3f) << "a scalar moved by exactly 0.0001 is the plug-in's";
	EXPECT_EQ(UMaterialEditingLibrary::GetMaterialInstanceVectorParameterValue(Instance, TEXT("BaseColorTint")), FLinearColor(0.9999f, 1.0f, 1.0f, 1.0f))
		<< "a colour channel moved by exactly 0.0001 is a hand edit";
	// The scalar is replaced without a word. For a colour the warning gives no value, unlike the
	// one for a scalar.
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("MI_Edge keeps its BaseColorTint, changed by hand.")}));
}

TEST_F(FSlotInstanceTest, TheProjectsParameterNamesAreUsed)
{
	UTeskuProjectSettings* Settings = GetMutableDefault<UTeskuProjectSettings>();
	Settings->ParameterNames.BaseColor = TEXT("Albedo");
	// A role set to None is not written at all, even though a normal map is passed below.
	Settings->ParameterNames.Normal = NAME_None;
	UTexture2D* Colour = HandTexture(TEXT("T_BC"));
	UTexture2D* Normal = HandTexture(TEXT("T_N"));
	// Calls the builder directly because Build has no way to pass a normal map.
	UMaterialInstanceConstant* Instance = FTeskuMaterialBuilder::BuildSlotMaterialInstance(SlotFolder, TEXT("MI_Names"), Master, Colour, nullptr, nullptr,
		nullptr, Normal, 0.5f, FLinearColor::White, Warnings);
	ASSERT_NE(Instance, nullptr);
	EXPECT_EQ(OwnTextureOf(Instance, TEXT("Albedo")), Colour) << "stored though the parent has no such parameter";
	EXPECT_EQ(OwnTextureOf(Instance, TEXT("BaseColor")), nullptr);
	EXPECT_EQ(OwnTextureOf(Instance, TEXT("Normal")), nullptr);
	// The record holds the name from the settings, not the plug-in's own name for the role.
	EXPECT_EQ(FTeskuMaterialBuilder::ReadMaterialRecord(Instance).Textures, TArray<FString>({TEXT("Albedo")}));
}

TEST_F(FSlotInstanceTest, NoParentOrATakenNameGivesNoInstance)
{
	EXPECT_EQ(Build(TEXT("MI_None"), nullptr, nullptr, 0.5f, 1.0f), nullptr);
	UPackage* Package = CreatePackage(*(SlotFolder + TEXT("/MI_Taken")));
	// A texture under the exact path the instance would get. The builder must leave it alone and
	// give up, not replace it.
	NewObject<UTexture2D>(Package, UTexture2D::StaticClass(), TEXT("MI_Taken"), RF_Public | RF_Standalone);
	EXPECT_EQ(Build(TEXT("MI_Taken"), Master, nullptr, 0.5f, 1.0f), nullptr);
	EXPECT_EQ(Warnings, TArray<FString>({TEXT("No parent material for MI_None."),
		SlotFolder + TEXT("/MI_Taken exists and is not a MaterialInstanceConstant.")}));
}
