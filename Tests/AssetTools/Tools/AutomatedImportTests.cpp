// The unattended import: each file goes to the importing factory that takes its extension (the
// highest priority first), replacing an asset of the same name only when asked, and nothing is
// made in a read-only folder.
#include "AssetRegistry/AssetRegistryModule.h"
#include "AutomatedAssetImportData.h"
#include "IAssetTools.h"
#include "Factories/Factory.h"
#include "Factories/ImportAssetTarget.h"
#include "GenericPlatform/GenericPlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/PackageName.h"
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
	// Both extensions are claimed here, though the memo factory claims ".memo" too, so the tests
	// have one file type with two candidates and one with a single taker. Each entry pairs an
	// extension with its description, split by the semicolon.
	explicit UTestNoteFactory(const FObjectInitializer& Initializer) : UFactory(Initializer)
	{
		SupportedClass = UTestThing::StaticClass();
		bEditorImport = true;
		Formats = {TEXT("note;Note"), TEXT("memo;Memo")};
	}

	/** The note's length; a note starting "sidecar" also makes the thing "<name>_Sidecar" beside it. */
	UObject* FactoryCreateFile(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, const FString& Filename, const TCHAR* Parms,
		FFeedbackContext* Warn, bool& bOutOperationCanceled) override
	{
		FString Text;
		// An unreadable file and a note that is exactly "refuse" both fail here, before anything
		// is looked up or made. That order lets a failed import leave an existing thing with its
		// old value.
		if (!FFileHelper::LoadFileToString(Text, *Filename) || Text == TEXT("refuse")) { return nullptr; }
		// A thing of this name already in the package is written into, so its pointer survives a
		// second import; the replacing test compares those pointers. Only when none is found is a
		// new one made with the caller's flags.
		UTestThing* Thing = FindObject<UTestThing>(InParent, *InName.ToString());
		if (!Thing) { Thing = NewObject<UTestThing>(InParent, InClass, InName, Flags); }
		Thing->Value = Text.Len();
		if (Text.StartsWith(TEXT("sidecar")))
		{
			// The folder comes from the parent package: for "/Game/Imported/Log" and the name
			// "Log", the target is asked for as "Log_Sidecar" in "/Game/Imported". An existing
			// sidecar is reused; otherwise one is made under the name the target hands back, which
			// may differ from the one asked for.
			const UE::AssetTools::FImportAssetTarget Target =
				UE::AssetTools::FindImportAssetTarget(FPackageName::GetLongPackagePath(InParent->GetName()), InName.ToString() + TEXT("_Sidecar"), UTestThing::StaticClass());
			UTestThing* Sidecar = Target.Existing ? Cast<UTestThing>(Target.Existing) : NewObject<UTestThing>(Target.Package, FName(*Target.AssetName), Flags);
			// The minus sign tells the sidecar from the main thing: "sidecar!" has 8 characters,
			// so the main thing gets 8 and the sidecar -8.
			Sidecar->Value = -Text.Len();
			// The return value carries only the main thing, so the sidecar reaches the import's
			// results through this list.
			AdditionalImportedObjects.Add(Sidecar);
		}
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
		// This replaces the list set by the parent constructor, so ".note" files stay with the
		// note factory alone.
		Formats = {TEXT("memo;Memo")};
		// One step above the default is enough to be chosen first for ".memo", which the parent
		// class claims at its own priority.
		ImportPriority = DefaultImportPriority + 1;
	}

	// The file is never read. The note factory gives its main thing a length, which can't be
	// negative, so -1 proves which factory ran; for the memo "x" the other one would have given 1.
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
			// The tests share the folder "/Game/Imported" and look assets up by path, so each one
			// starts from a reset registry.
			UE::Testing::ResetAssetRegistry();
		}

		// Writing the same name again overwrites the file and gives the same path, which is how
		// tests change a note between two imports. A failed write is reported but doesn't stop the
		// test here.
		FString File(const TCHAR* Name, const TCHAR* Text) const
		{
			FString Path = FString(ProjectPath("Incoming").string());
			Path /= Name;
			EXPECT_TRUE(FFileHelper::SaveStringToFile(Text, *Path));
			return Path;
		}

		// Read-only skipping is on for every import made through here; tests vary only the files,
		// the folder and whether existing assets may be replaced.
		static TArray<UObject*> Import(const TArray<FString>& Files, const TCHAR* Destination, bool bReplace)
		{
			UAutomatedAssetImportData* Data = NewObject<UAutomatedAssetImportData>(GetTransientPackage());
			Data->Filenames = Files;
			Data->DestinationPath = Destination;
			Data->bReplaceExisting = bReplace;
			Data->bSkipReadOnly = true;
			return IAssetTools::Get().ImportAssetsAutomated(Data);
		}

		// A missing asset gives 0, as an empty note would, so the notes in these tests have text.
		// The load flags keep an expected miss out of the log. An object already in memory is
		// found as it is, without going back to its file.
		static int32 ValueAt(const TCHAR* ObjectPath)
		{
			const UTestThing* Thing = LoadObject<UTestThing>(nullptr, ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
			return Thing ? Thing->Value : 0;
		}
	};
}

TEST_F(FAutomatedImportTest, FilesGoToTheFactoryOfTheirExtension)
{
	// No factory takes ".txt", so three files give two assets. The destination ends in a slash
	// here and not elsewhere, and the paths below must come out the same.
	const TArray<UObject*> Made = Import({File(TEXT("Shopping.note"), TEXT("milk")), File(TEXT("Call.memo"), TEXT("x")), File(TEXT("Song.txt"), TEXT("la"))},
		TEXT("/Game/Imported/"), false);
	ASSERT_EQ(Made.Num(), 2);
	EXPECT_EQ(Utf8(Made[0]->GetPathName()), "/Game/Imported/Shopping.Shopping");
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/Shopping.Shopping")), 4);
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/Call.Call")), -1) << "the higher priority takes the file";
	EXPECT_TRUE(Made[0]->HasAllFlags(RF_Public | RF_Standalone));
	EXPECT_TRUE(Made[0]->GetPackage()->IsDirty());
	EXPECT_TRUE(FAssetRegistryModule::GetRegistry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Imported/Shopping.Shopping"))).IsValid());
	// Two ways to fail give an empty result: a factory that returns null, and a file that was
	// never written.
	EXPECT_TRUE(Import({File(TEXT("Nope.note"), TEXT("refuse"))}, TEXT("/Game/Imported"), false).IsEmpty());
	EXPECT_TRUE(Import({FString(ProjectPath("Incoming/Missing.note").string())}, TEXT("/Game/Imported"), false).IsEmpty());
}

TEST_F(FAutomatedImportTest, AnExistingAssetIsReplacedOnlyWhenAsked)
{
	const FString Note = File(TEXT("List.note"), TEXT("ab"));
	ASSERT_EQ(Import({Note}, TEXT("/Game/Imported"), false).Num(), 1);
	UTestThing* First = LoadObject<UTestThing>(nullptr, TEXT("/Game/Imported/List.List"));
	ASSERT_TRUE(Save(First));
	// The file now holds 6 characters while the asset still has the value 2 from "ab", so the
	// value shows whether an import went through.
	File(TEXT("List.note"), TEXT("abcdef"));
	EXPECT_TRUE(Import({Note}, TEXT("/Game/Imported"), false).IsEmpty());
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/List.List")), 2);
	const TArray<UObject*> Replaced = Import({Note}, TEXT("/Game/Imported"), true);
	ASSERT_EQ(Replaced.Num(), 1);
	EXPECT_EQ(Utf8(Replaced[0]->GetPathName()), "/Game/Imported/List.List");
	EXPECT_EQ(Replaced[0], First) << "the asset is imported into, so what refers to it keeps it";
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/List.List")), 6);

	// A refused file leaves the asset it would have replaced as it was.
	File(TEXT("List.note"), TEXT("refuse"));
	// Replacing is allowed here, but the factory returns null before it touches the thing, so both
	// the value 6 and the object itself must survive.
	EXPECT_TRUE(Import({Note}, TEXT("/Game/Imported"), true).IsEmpty());
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/List.List")), 6);
	EXPECT_TRUE(IsValid(First));
}

TEST_F(FAutomatedImportTest, AnAssetOfAnotherKindIsRemovedAndTheFactorysOtherAssetsComeBackAfterItsOwn)
{
	// A record sits at the path the note wants. It is not a UTestThing, so it can't be imported
	// into and has to give way to a new object.
	ASSERT_TRUE(Save(NewRecord(TEXT("/Game/Imported/Log"))));
	const TArray<UObject*> Made = Import({File(TEXT("Log.note"), TEXT("sidecar!"))}, TEXT("/Game/Imported"), true);
	ASSERT_EQ(Made.Num(), 2);
	EXPECT_EQ(Utf8(Made[0]->GetPathName()), "/Game/Imported/Log.Log");
	EXPECT_TRUE(Made[0]->IsA<UTestThing>());
	EXPECT_EQ(Utf8(Made[1]->GetPathName()), "/Game/Imported/Log_Sidecar.Log_Sidecar");
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/Log_Sidecar.Log_Sidecar")), -8);
	EXPECT_TRUE(Made[1]->GetPackage()->IsDirty());
	EXPECT_TRUE(FAssetRegistryModule::GetRegistry().GetAssetByObjectPath(FSoftObjectPath(TEXT("/Game/Imported/Log_Sidecar.Log_Sidecar"))).IsValid());
	UObject* Sidecar = Made[1];
	// The text is now 15 characters long, so the same sidecar object must go from -8 to -15.
	const TArray<UObject*> Again = Import({File(TEXT("Log.note"), TEXT("sidecar, longer"))}, TEXT("/Game/Imported"), true);
	ASSERT_EQ(Again.Num(), 2);
	EXPECT_EQ(Again[1], Sidecar) << "assets made beside the main one are imported into as well";
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/Log_Sidecar.Log_Sidecar")), -15);
}

TEST_F(FAutomatedImportTest, ReadOnlyPackageFilesAreSkippedWhenAsked)
{
	const FString Note = File(TEXT("Locked.note"), TEXT("ab"));
	ASSERT_EQ(Import({Note}, TEXT("/Game/Imported"), false).Num(), 1);
	ASSERT_TRUE(Save(LoadObject<UTestThing>(nullptr, TEXT("/Game/Imported/Locked.Locked"))));
	FString PackageFile;
	// The asset has to be saved first: only then is there a package file on disk to find and mark
	// read-only.
	ASSERT_TRUE(FPackageName::DoesPackageExist(TEXT("/Game/Imported/Locked"), &PackageFile));
	ASSERT_TRUE(FPlatformFileManager::Get().GetPlatformFile().SetReadOnly(*PackageFile, true));
	File(TEXT("Locked.note"), TEXT("abcd"));
	// Replacing is asked for, so the read-only file alone stops this import and the value stays 2.
	EXPECT_TRUE(Import({Note}, TEXT("/Game/Imported"), true).IsEmpty());
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/Locked.Locked")), 2);
	// With the flag cleared, the same call on the same note goes through and the value becomes 4.
	ASSERT_TRUE(FPlatformFileManager::Get().GetPlatformFile().SetReadOnly(*PackageFile, false));
	EXPECT_EQ(Import({Note}, TEXT("/Game/Imported"), true).Num(), 1);
	EXPECT_EQ(ValueAt(TEXT("/Game/Imported/Locked.Locked")), 4);
}

TEST_F(FAutomatedImportTest, AnImportTargetIsTheSameAssetAgainOrAFreeName)
{
	using UE::AssetTools::FindImportAssetTarget;
	const UE::AssetTools::FImportAssetTarget Fresh = FindImportAssetTarget(TEXT("/Game/Things/"), TEXT("Lamp"), UTestThing::StaticClass());
	ASSERT_NE(Fresh.Package, nullptr);
	EXPECT_EQ(Utf8(Fresh.Package->GetName()), "/Game/Things/Lamp");
	EXPECT_EQ(Fresh.Existing, nullptr);
	UTestThing* Lamp = NewObject<UTestThing>(Fresh.Package, FName(*Fresh.AssetName), RF_Public | RF_Standalone);
	ASSERT_TRUE(Save(Lamp));
	// Unloading makes the next lookup depend on the saved file instead of the object still in
	// memory.
	UE::Testing::UnloadPackages();

	const UE::AssetTools::FImportAssetTarget Again = FindImportAssetTarget(TEXT("/Game/Things"), TEXT("Lamp"), UTestThing::StaticClass());
	ASSERT_NE(Again.Existing, nullptr) << "a saved asset is loaded to be imported into";
	EXPECT_EQ(Utf8(Again.Existing->GetPathName()), "/Game/Things/Lamp.Lamp");
	// "Lamp" is taken by a UTestThing, so asking for a UTestRecord gives no existing object and
	// the next free name.
	const UE::AssetTools::FImportAssetTarget Other = FindImportAssetTarget(TEXT("/Game/Things"), TEXT("Lamp"), UTestRecord::StaticClass());
	EXPECT_EQ(Other.Existing, nullptr);
	EXPECT_EQ(Utf8(Other.AssetName), "Lamp_2") << "another kind of asset keeps its name";
	// The space and the slash each become an underscore, so the slash can't turn into a subfolder.
	EXPECT_EQ(Utf8(FindImportAssetTarget(TEXT("/Game/Things"), TEXT("a b/c"), UTestThing::StaticClass()).AssetName), "a_b_c");
	// A folder that can't be written gives a null package and an error text, so callers must look
	// at the package before making anything in it.
	const UE::AssetTools::FImportAssetTarget ReadOnly = FindImportAssetTarget(TEXT("/Engine/Things"), TEXT("Lamp"), UTestThing::StaticClass());
	EXPECT_EQ(ReadOnly.Package, nullptr);
	EXPECT_FALSE(ReadOnly.Error.IsEmpty());
}

TEST_F(FAutomatedImportTest, ReadOnlyOrInvalidFoldersGetNothing)
{
	const FString Note = File(TEXT("List.note"), TEXT("ab"));
	// The folders include a read-only root, a path with ".." in it and one with no leading slash.
	// Replacing is on, so it can't be the reason nothing is made.
	for (const TCHAR* Folder : {TEXT("/Engine/Imported"), TEXT("/Game/../Up"), TEXT("Game/Imported"), TEXT("")})
	{
		EXPECT_TRUE(Import({Note}, Folder, true).IsEmpty()) << Utf8(Folder);
	}
	EXPECT_EQ(LoadObject<UTestThing>(nullptr, TEXT("/Engine/Imported/List.List"), nullptr, LOAD_NoWarn | LOAD_Quiet), nullptr);
	// Null import data is answered with an empty result.
	EXPECT_TRUE(IAssetTools::Get().ImportAssetsAutomated(nullptr).IsEmpty());
}
