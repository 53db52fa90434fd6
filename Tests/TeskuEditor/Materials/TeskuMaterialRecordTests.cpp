// The record kept on built material instances (its JSON, its tag, saved with the asset) and the
// specular level of an index of refraction.
#include <gtest/gtest.h>
#include <limits>
#include "CoreMinimal.h"
#include "Templates/Casts.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "EditorAssetSubsystem.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Materials/MaterialInstanceConstant.h"
#include "TempFolder.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"

namespace
{
	// The tint's components are exact in binary, so their JSON text can be predicted as
	// 0.25,0.5,0.75,1. The scalars 0.3f and 0.7f are not, so comparing them exactly after a round
	// trip tests that the text keeps full float precision.
	FTeskuMaterialRecord SampleMaterialRecord()
	{
		FTeskuMaterialRecord Record;
		Record.Parent = TEXT("/Tesku/Materials/M_Tesku_Base.M_Tesku_Base");
		Record.Textures = {TEXT("BaseColor"), TEXT("ORM"), TEXT("Normal")};
		Record.Scalars.Add(TEXT("Specular"), 0.3f);
		Record.Scalars.Add(TEXT("RoughnessScale"), 0.7f);
		Record.Vectors.Add(TEXT("BaseColorTint"), FLinearColor(0.25f, 0.5f, 0.75f, 1.0f));
		return Record;
	}

	// Equal counts plus a lookup of every expected key prove that the two maps hold the same keys.
	// Values are compared exactly, without tolerance. A failed ASSERT returns from this helper
	// alone, so the calling test goes on.
	void ExpectSameMaterialRecord(const FTeskuMaterialRecord& Actual, const FTeskuMaterialRecord& Expected)
	{
		EXPECT_TRUE(Actual.bFound);
		EXPECT_EQ(Actual.Parent, Expected.Parent);
		EXPECT_EQ(Actual.Textures, Expected.Textures);
		ASSERT_EQ(Actual.Scalars.Num(), Expected.Scalars.Num());
		for (const TPair<FString, float>& Scalar : Expected.Scalars)
		{
			ASSERT_NE(Actual.Scalars.Find(Scalar.Key), nullptr) << Scalar.Key.ToUtf8();
			EXPECT_EQ(*Actual.Scalars.Find(Scalar.Key), Scalar.Value);
		}
		ASSERT_EQ(Actual.Vectors.Num(), Expected.Vectors.Num());
		for (const TPair<FString, FLinearColor>& Vector : Expected.Vectors)
		{
			ASSERT_NE(Actual.Vectors.Find(Vector.Key), nullptr) << Vector.Key.ToUtf8();
			EXPECT_EQ(*Actual.Vectors.Find(Vector.Key), Vector.Value);
		}
	}

	// The master's path is mere text in the record, so this fixture needs neither the /Tesku/
	// mount nor the project settings.
	class FMaterialRecordTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			UE::Testing::SetProjectDir(Project.Path());
			UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		}
		void TearDown() override
		{
			UE::Editor::Shutdown();
			UE::Testing::UnloadPackages();
			UE::Testing::ResetProjectDir();
		}
		UMaterialInstanceConstant* NewInstance(const TCHAR* Name)
		{
			UPackage* Package = CreatePackage(*(FString(TEXT("/Game/Materials/")) + Name));
			return NewObject<UMaterialInstanceConstant>(Package, UMaterialInstanceConstant::StaticClass(), FName(Name), RF_Public | RF_Standalone);
		}
		FTempFolder Project;
	};
}

TEST(FTeskuMaterialRecordJson, WrittenInKeyOrderAndReadBack)
{
	const FTeskuMaterialRecord Record = SampleMaterialRecord();
	const FString Json = FTeskuMaterialBuilder::MaterialRecordToJson(Record);
	// The text is checked up to the opening of the scalars and again from their end; the digits
	// between are left to the round trip below.
	EXPECT_TRUE(Json.StartsWith(TEXT("{\"parent\":\"/Tesku/Materials/M_Tesku_Base.M_Tesku_Base\",\"textures\":[\"BaseColor\",\"ORM\",\"Normal\"],\"scalars\":{"))) << Json.ToUtf8();
	EXPECT_FALSE(Json.Contains(TEXT(" ")));
	EXPECT_TRUE(Json.Contains(TEXT("},\"vectors\":{\"BaseColorTint\":[0.25,0.5,0.75,1]}}"))) << Json.ToUtf8();
	ExpectSameMaterialRecord(FTeskuMaterialBuilder::MaterialRecordFromJson(Json), Record);
}

TEST(FTeskuMaterialRecordJson, ReadingCases)
{
	struct FCase
	{
		const TCHAR* Name;
		const TCHAR* Text;
		bool bFound;
		int32 Vectors;
	};
	// bFound says whether the text is a JSON object, even an empty one. A bad colour costs that
	// entry and not the record: in the sixth case Tint has three numbers and is dropped, Other has
	// four and stays, so one vector is left.
	const FCase Cases[] = {
		{TEXT("empty"), TEXT(""), false, 0},
		{TEXT("not JSON"), TEXT("parent=M_Base"), false, 0},
		{TEXT("an array"), TEXT("[1,2]"), false, 0},
		{TEXT("a string"), TEXT("\"text\""), false, 0},
		{TEXT("an empty object"), TEXT("{}"), true, 0},
		{TEXT("a three-number colour is dropped"), TEXT("{\"vectors\":{\"Tint\":[1,1,1],\"Other\":[0,0,0,1]}}"), true, 1},
		{TEXT("a colour with text in it is dropped"), TEXT("{\"vectors\":{\"Tint\":[1,\"a\",1,1]}}"), true, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Name).ToUtf8());
		const FTeskuMaterialRecord Record = FTeskuMaterialBuilder::MaterialRecordFromJson(Case.Text);
		EXPECT_EQ(Record.bFound, Case.bFound);
		EXPECT_EQ(Record.Vectors.Num(), Case.Vectors);
	}
	const FTeskuMaterialRecord Cased = FTeskuMaterialBuilder::MaterialRecordFromJson(TEXT("{\"scalars\":{\"Specular\":0.25},\"vectors\":{\"BaseColorTint\":[1,0,0,1]}}"));
	ASSERT_NE(Cased.Scalars.Find(TEXT("SPECULAR")), nullptr) << "keys ignore case";
	EXPECT_EQ(*Cased.Scalars.Find(TEXT("specular")), 0.25f);
	EXPECT_NE(Cased.Vectors.Find(TEXT("basecolortint")), nullptr);
}

TEST_F(FMaterialRecordTest, TheTagHoldsTheRecordAndIsSavedWithTheAsset)
{
	UMaterialInstanceConstant* Instance = NewInstance(TEXT("MI_Record"));
	EXPECT_FALSE(FTeskuMaterialBuilder::ReadMaterialRecord(Instance).bFound) << "no tag yet";
	const FTeskuMaterialRecord Record = SampleMaterialRecord();
	FTeskuMaterialBuilder::WriteMaterialRecord(Instance, Record);
	EXPECT_EQ(UEditorAssetSubsystem::Get()->GetMetadataTag(Instance, TEXT("TeskuMaterial")), FTeskuMaterialBuilder::MaterialRecordToJson(Record));
	ExpectSameMaterialRecord(FTeskuMaterialBuilder::ReadMaterialRecord(Instance), Record);

	// False means the asset is saved whether or not its package is marked dirty.
	ASSERT_TRUE(UEditorAssetSubsystem::Get()->SaveLoadedAsset(Instance, false));
	// With the package unloaded, the load below has to read the file, so the tag found there was
	// saved with it. Instance must not be used after this point.
	UE::Testing::UnloadPackages();
	UObject* Reloaded = UEditorAssetSubsystem::Get()->LoadAsset(TEXT("/Game/Materials/MI_Record.MI_Record"));
	ASSERT_NE(Reloaded, nullptr);
	ExpectSameMaterialRecord(FTeskuMaterialBuilder::ReadMaterialRecord(Reloaded), Record);

	// Valid JSON that is not an object counts as no record, the same as a missing tag.
	UEditorAssetSubsystem::Get()->SetMetadataTag(Reloaded, TEXT("TeskuMaterial"), TEXT("[\"not an object\"]"));
	EXPECT_FALSE(FTeskuMaterialBuilder::ReadMaterialRecord(Reloaded).bFound);
}

TEST_F(FMaterialRecordTest, WithoutTheEditorNothingIsReadOrWritten)
{
	UMaterialInstanceConstant* Instance = NewInstance(TEXT("MI_NoEditor"));
	// Written while the headless editor is up, so there is a record to find; the failed read below
	// then comes from the boot mode and not from a missing tag.
	FTeskuMaterialBuilder::WriteMaterialRecord(Instance, SampleMaterialRecord());
	UE::Editor::Boot(EEditorBootMode::Commandlet);
	EXPECT_FALSE(FTeskuMaterialBuilder::ReadMaterialRecord(Instance).bFound);
	FTeskuMaterialBuilder::WriteMaterialRecord(Instance, FTeskuMaterialRecord());
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	EXPECT_TRUE(FTeskuMaterialBuilder::ReadMaterialRecord(Instance).bFound) << "the commandlet wrote nothing";
}

TEST(FTeskuSpecularFromIor, Table)
{
	// The finite positive cases follow ((n - 1) / (n + 1))^2 / 0.08, capped at 1: 1.5 gives 0.2^2
	// / 0.08 = 0.5, and 2.0 gives 0.111 / 0.08 = 1.39, cut to 1. Zero, negative, infinite and NaN
	// input gets 0.5, the value for 1.5.
	const TPair<float, float> Cases[] = {{1.5f, 0.5f}, {1.0f, 0.0f}, {1.33f, 0.2507f}, {1.6f, 0.6657f}, {2.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, 0.5f},
		{-1.0f, 0.5f}, {std::numeric_limits<float>::infinity(), 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}};
	for (const TPair<float, float>& Case : Cases)
	{
		// The table is rounded to four decimals, hence the tolerance.
		EXPECT_NEAR(FTeskuMaterialBuilder::SpecularFromIor(Case.Key), Case.Value, 1e-4) << "ior " << Case.Key;
	}
}
