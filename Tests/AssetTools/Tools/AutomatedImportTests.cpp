// The unattended import: each file goes to the importing factory that takes its extension (the
// highest priority first), replacing an asset of the same name only when asked, and nothing is
// made in a read-only folder.
#include "AssetRegistry/AssetRegistryModule.h"
#include "AutomatedAssetImportData.h"
#include "IAssetTools.h"
#include "Factories/Factory.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Templates/Casts.h"
#include "Testing/AssetRegistryTesting.h"

/** Imports ".note" files as things whose value is the file's length. */
UCLASS()
class UTestNoteFactory : public UFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestNoteFactory, UFactory, CLASS_None, CASTCLASS_None, TEXT("/Script/AssetToolsTests"), )

public:
	explicit UTestNoteFactory(const FObjectInitializer& Initializer) : UFactory(Initializer)
	{
		SupportedClass = UTestThing::StaticClass();
		bEditorImport = true;
		Formats = {TEXT("note;Note"), TEXT("memo;Memo")};
	}

	UObject* FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
		FFeedbackContext* Warn, bool& bOutOperationCanceled) override
	{
		FString Text;
		if (!FFileHelper::LoadFileToString(Text, *Filename) || Text == TEXT("refuse")) { return nullptr; }
		UTestThing* Thing = NewObject<UTestThing>(InParent, InClass, InName, Flags);
		Thing->Value = Text.Len();
		return Thing;
	}
};

IMPLEMENT_CLASS(UTestNoteFactory)

/** Takes ".memo" files too, ahead of the note factory, with a value of its own. */
UCLASS()
class UTestMemoFactory : public UTestNoteFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestMemoFactory, UTestNoteFactory, CLASS_None, CASTCLASS_None, TEXT("/Script/AssetToolsTests"), )

public:
	explicit UTestMemoFactory(const FObjectInitializer& Initializer) : UTestNoteFactory(Initializer)
	{
		Formats = {TEXT("memo;Memo")};
		ImportPriority = DefaultImportPriority + 1;
	}

	UObject* FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
		FFeedbackContext* Warn, bool& bOutOperationCanceled) override
	{
		UTestThing* Thing = NewObject<UTestThing>(InParent, InClass, InName, Flags);
		Thing->Value = -1;
		return Thing;
	}
};

IMPLEMENT_CLASS(UTestMemoFactory)

namespace
{
	class FAutomatedImportTest : public FPackageTest
	{
	protected:
		void SetUp() override
		{
			FPackageTest::SetUp();
			UE::Testing::ResetAssetRegistry();
		}

		FString File(const TCHAR* Name, const TCHAR* Text) const
		{
			FString Path = FString(ProjectPath("Incoming").string());
			Path /= Name;
			EXPECT_TRUE(FFileHelper::SaveStringToFile(Text, *Path));
			return Path;
		}

		static TArray<UObject*> Import(const TArray<FString>& Files, const TCHAR* Destination, bool bReplace)
		{
			UAutomatedAssetImportData* Data = NewObject<UAutomatedAssetImportData>(GetTransientPackage());
			Data->Filenames = Files;
			Data->DestinationPath = Destination;
			Data->bReplaceExisting = bReplace;
			Data->bSkipReadOnly = true;
			return IAssetTools::Get().ImportAssetsAutomated(Data);
		}

		static int32 ValueAt(const TCHAR* ObjectPath)
		{
			const UTestThing* Thing = LoadObject<UTestThing>(nullptr, ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
			return Thing ? Thing->Value : 0;
		}
	};
}

TEST_F(FAutomatedImportTest, FilesGoToTheFactoryOfTheirExtension)
{
	const TArray<UObject*> Made = Import({File(TEXT("Shopping.note"), TEXT("milk")), File(TEXT("Call.memo"), TEXT("x")), File(TEXT("Song.txt"), TEXT("la"))},
		TEXT("/Game/Imported/"), false);
	ASSERT_EQ(Made.Num(), 2);
	EXPECT_EQ(Utf8(Made[0]->GetPathName()), "/Game/Imported/Shopping.Shopping");
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/Shopping.Shopping")), 4);
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/Call.Call")), -1) << "the higher priority takes the file";
	EXPECT_TRUE(Made[0]->HasAllFlags(RF_Public | RF_Standalone));
	EXPECT_TRUE(Made[0]->GetPackage()->IsDirty());
	EXPECT_TRUE(FAssetRegistryModule::GetRegistry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Imported/Shopping.Shopping"))).IsValid());
	EXPECT_TRUE(Import({File(TEXT("Nope.note"), TEXT("refuse"))}, TEXT("/Game/Imported"), false).IsEmpty());
	EXPECT_TRUE(Import({FString(ProjectPath("Incoming/Missing.note").string())}, TEXT("/Game/Imported"), false).IsEmpty());
}

TEST_F(FAutomatedImportTest, AnExistingAssetIsReplacedOnlyWhenAsked)
{
	const FString Note = File(TEXT("List.note"), TEXT("ab"));
	ASSERT_EQ(Import({Note}, TEXT("/Game/Imported"), false).Num(), 1);
	ASSERT_TRUE(Save(LoadObject<UTestThing>(nullptr, TEXT("/Game/Imported/List.List"))));
	File(TEXT("List.note"), TEXT("abcdef"));
	EXPECT_TRUE(Import({Note}, TEXT("/Game/Imported"), false).IsEmpty());
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/List.List")), 2);
	const TArray<UObject*> Replaced = Import({Note}, TEXT("/Game/Imported"), true);
	ASSERT_EQ(Replaced.Num(), 1);
	EXPECT_EQ(Utf8(Replaced[0]->GetPathName()), "/Game/Imported/List.List");
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/List.List")), 6);
}

TEST_F(FAutomatedImportTest, ReadOnlyOrInvalidFoldersGetNothing)
{
	const FString Note = File(TEXT("List.note"), TEXT("ab"));
	for (const TCHAR* Folder : {TEXT("/Engine/Imported"), TEXT("/Game/../Up"), TEXT("Game/Imported"), TEXT("")})
	{
		EXPECT_TRUE(Import({Note}, Folder, true).IsEmpty()) << Utf8(Folder);
	}
	EXPECT_EQ(LoadObject<UTestThing>(nullptr, TEXT("/Engine/Imported/List.List"), nullptr, LOAD_NoWarn | LOAD_Quiet), nullptr);
	EXPECT_TRUE(IAssetTools::Get().ImportAssetsAutomated(nullptr).IsEmpty());
}
