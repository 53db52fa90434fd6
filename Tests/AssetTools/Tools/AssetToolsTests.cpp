// Asset tools: create with a factory registered by class, rename with a redirector that resolves
// and references that follow, duplicate, delete with references cleared, each on disk and in the
// registry; taken names and read-only roots refused.
#include "AssetRegistry/AssetRegistryModule.h"
#include "AssetToolsModule.h"
#include "Factories/Factory.h"
#include "Modules/ModuleManager.h"
#include "Templates/Casts.h"
#include "ObjectTools.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/LogCapture.h"
#include "UObject/BuiltInPackages.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/PropertyTable.h"

// A factory for UTestThing that the tools have to find by themselves: no test makes one or passes
// one in.
UCLASS()
class UTestThingFactory : public UFactory
{
	GENERATED_BODY()
	DECLARE_CLASS(UTestThingFactory, UFactory, CLASS_None, CASTCLASS_None, TEXT("/Script/AssetToolsTests"), )

public:
	explicit UTestThingFactory(const FObjectInitializer& Initializer) : UFactory(Initializer)
	{
		// Ties the factory to the class it makes, and the flag says that it can make a new asset
		// from nothing. The lookup by class needs the pair to pick it.
		SupportedClass = UTestThing::StaticClass();
		bCreateNew = true;
	}
	UObject* FactoryCreateNew(UClass* InClass, UObject* InParent, FName InName, EObjectFlags Flags, UObject* Context, FFeedbackContext* Warn) override
	{
		UTestThing* Thing = NewObject<UTestThing>(InParent, InClass, InName, Flags);
		// A mark that shows which way an asset was made: a thing made without the factory would
		// not carry 77.
		if (Thing) { Thing->Value = 77; }
		return Thing;
	}
};

// Registers the class with the object system, without which a lookup through the known classes
// could not come across the factory.
IMPLEMENT_CLASS(UTestThingFactory)

namespace
{
	// Drives the asset tools and checks each result in three places: the objects in memory, the
	// registry and the files on disk.
	class FAssetToolsTest : public FPackageTest
	{
	protected:
		void SetUp() override
		{
			FPackageTest::SetUp();
			UE::Testing::ResetAssetRegistry();
		}

		static IAssetTools& Tools() { return FModuleManager::LoadModuleChecked<FAssetToolsModule>(TEXT("AssetTools")).Get(); }
		static IAssetRegistry& Registry() { return FAssetRegistryModule::GetRegistry(); }
		// With bOnDisk the lookup passes over assets that exist only in memory, so a test can tell
		// made from saved.
		static FAssetData Find(const TCHAR* ObjectPath, bool bOnDisk = false) { return Registry().GetAssetByObjectPath(FSoftObjectPath(ObjectPath), bOnDisk); }
		static TArray<FName> Referencers(const TCHAR* PackageName)
		{
			TArray<FName> Result;
			Registry().GetReferencers(FName(PackageName), Result);
			// Sorted by spelling so that expected lists can be written alphabetically; the plain
			// order of FName does not have to follow the letters.
			Result.Sort([](const FName& A, const FName& B) { return A.LexicalLess(B); });
			return Result;
		}

		static UTestThing* SavedThing(const TCHAR* PackageName)
		{
			// The object is named after the last part of its package, so /Game/Ren/Target holds
			// /Game/Ren/Target.Target. It stays loaded after the save. The check is an EXPECT
			// because ASSERT cannot be used in a function that returns a value.
			UTestThing* Thing = NewObject<UTestThing>(CreatePackage(PackageName), FName(*FPackageName::GetLongPackageAssetName(PackageName)), RF_Public | RF_Standalone);
			EXPECT_TRUE(Save(Thing));
			return Thing;
		}
	};
}

TEST_F(FAssetToolsTest, CreateUsesTheFactoryOfTheClassAndRefusesTakenOrInvalidNames)
{
	// No factory is given, so the tools must look one up by the class.
	UObject* Made = Tools().CreateAsset(TEXT("Made"), TEXT("/Game/Tools"), UTestThing::StaticClass(), nullptr);
	ASSERT_NE(Made, nullptr);
	EXPECT_EQ(static_cast<UTestThing*>(Made)->Value, 77) << "the registered factory made it";
	EXPECT_EQ(Utf8(Made->GetPathName()), "/Game/Tools/Made.Made");
	EXPECT_TRUE(Made->HasAllFlags(RF_Public | RF_Standalone | RF_Transactional));
	EXPECT_TRUE(Made->GetPackage()->IsDirty());
	EXPECT_TRUE(Find(TEXT("/Game/Tools/Made.Made")).IsValid());
	EXPECT_FALSE(Find(TEXT("/Game/Tools/Made.Made"), true).IsValid()) << "not on disk before it is saved";
	ASSERT_TRUE(Save(Made));
	EXPECT_TRUE(std::filesystem::exists(ProjectPath("Content/Tools/Made.uasset")));
	EXPECT_TRUE(Find(TEXT("/Game/Tools/Made.Made"), true).IsValid());

	FLogCapture Log;
	// The package is still in memory here. After the unload below just its file is left, and the
	// name must be refused for that reason alone.
	EXPECT_EQ(Tools().CreateAsset(TEXT("Made"), TEXT("/Game/Tools"), UTestThing::StaticClass(), nullptr), nullptr);
	EXPECT_TRUE(Log.Contains(TEXT("An asset already exists at /Game/Tools/Made")));
	UE::Testing::UnloadPackages();
	EXPECT_EQ(Tools().CreateAsset(TEXT("Made"), TEXT("/Game/Tools"), UTestThing::StaticClass(), nullptr), nullptr) << "taken on disk too";
	EXPECT_EQ(Tools().CreateAsset(TEXT("Bad Name"), TEXT("/Game/Tools"), UTestThing::StaticClass(), nullptr), nullptr);
	EXPECT_EQ(Tools().CreateAsset(TEXT("Up"), TEXT("/Game/../Tools"), UTestThing::StaticClass(), nullptr), nullptr);
	// The name is valid and free, but the /Engine root is not open to new assets, so the log must
	// say read-only.
	EXPECT_EQ(Tools().CreateAsset(TEXT("Shape"), TEXT("/Engine/Tools"), UTestThing::StaticClass(), nullptr), nullptr);
	EXPECT_TRUE(Log.Contains(TEXT("read-only")));

	// A record has no factory: it is made plainly.
	UObject* Plain = Tools().CreateAsset(TEXT("Plain"), TEXT("/Game/Tools"), UTestRecord::StaticClass(), nullptr);
	ASSERT_NE(Plain, nullptr);
	EXPECT_TRUE(Plain->IsA<UTestRecord>());
	EXPECT_EQ(Tools().FindFactoryForClass(UTestThing::StaticClass())->GetClass(), UTestThingFactory::StaticClass());
	EXPECT_EQ(Tools().FindFactoryForClass(UTestRecord::StaticClass()), nullptr);
}

TEST_F(FAssetToolsTest, RenameLeavesARedirectorThatResolvesAndReferencesFollow)
{
	UTestThing* Target = SavedThing(TEXT("/Game/Ren/Target"));
	UTestRecord* Loaded = NewRecord(TEXT("/Game/Ren/Loaded"));
	Loaded->Other = Target;
	Loaded->SoftThing = TSoftObjectPtr<UTestThing>(FSoftObjectPath(Target));
	ASSERT_TRUE(Save(Loaded));
	UTestRecord* OnDisk = NewRecord(TEXT("/Game/Ren/OnDisk"));
	OnDisk->Other = Target;
	ASSERT_TRUE(Save(OnDisk));
	// Leaves one referencer loaded and one only on disk, the two situations that the rename has to
	// handle. The registry names both either way.
	UE::Testing::UnloadPackages({OnDisk->GetPackage()});
	EXPECT_EQ(Referencers(TEXT("/Game/Ren/Target")), TArray<FName>({TEXT("/Game/Ren/Loaded"), TEXT("/Game/Ren/OnDisk")}));

	TArray<FString> Renamed;
	const FDelegateHandle Handle = Registry().OnAssetRenamed().AddLambda([&](const FAssetData& Asset, const FString& Old) {
		Renamed.Add(Old + TEXT(">") + Asset.GetObjectPathString());
	});
	ASSERT_TRUE(Tools().RenameAssets({FAssetRenameData(Target, TEXT("/Game/Ren/Moved"), TEXT("Target2"))}));
	Registry().OnAssetRenamed().Remove(Handle);
	EXPECT_EQ(Renamed, TArray<FString>({TEXT("/Game/Ren/Target.Target>/Game/Ren/Moved/Target2.Target2")}));

	// The move saves nothing: what it changed is dirty, and the caller saves it.
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/Ren/Moved/Target2.uasset")));
	// All four packages are changed by the move: the new home, the old one that now holds the
	// redirector, and both referencers. FindPackage looks only in memory, so finding OnDisk shows
	// that the rename loaded it to repoint its reference.
	const TCHAR* const Changed[] = {TEXT("/Game/Ren/Moved/Target2"), TEXT("/Game/Ren/Target"), TEXT("/Game/Ren/Loaded"), TEXT("/Game/Ren/OnDisk")};
	for (const TCHAR* PackageName : Changed)
	{
		SCOPED_TRACE(Utf8(PackageName));
		UPackage* Package = FindPackage(nullptr, PackageName);
		ASSERT_NE(Package, nullptr);
		EXPECT_TRUE(Package->IsDirty());
		FSavePackageArgs Args;
		// The test plays the caller's part and saves each package. The checks on files and on
		// referencers below depend on it.
		ASSERT_TRUE(UPackage::SavePackage(Package, nullptr, nullptr, Args));
	}

	EXPECT_EQ(Utf8(Target->GetPathName()), "/Game/Ren/Moved/Target2.Target2");
	EXPECT_TRUE(std::filesystem::exists(ProjectPath("Content/Ren/Moved/Target2.uasset")));
	EXPECT_TRUE(std::filesystem::exists(ProjectPath("Content/Ren/Target.uasset"))) << "the redirector's package";
	const FAssetData Old = Find(TEXT("/Game/Ren/Target.Target"));
	ASSERT_TRUE(Old.IsValid());
	EXPECT_TRUE(Old.IsRedirector());
	EXPECT_TRUE(Find(TEXT("/Game/Ren/Moved/Target2.Target2"), true).IsValid());
	EXPECT_EQ(LoadObject<UTestThing>(nullptr, TEXT("/Game/Ren/Target.Target")), Target) << "the old path resolves through the redirector";
	// The hard reference needs no new value, as the object is the same one under another name. The
	// soft one holds a path, so it had to be rewritten.
	EXPECT_EQ(Loaded->Other, Target);
	EXPECT_EQ(Utf8(Loaded->SoftThing.ToString()), "/Game/Ren/Moved/Target2.Target2");
	// The redirector refers to where the asset went, too.
	EXPECT_EQ(Referencers(TEXT("/Game/Ren/Moved/Target2")), TArray<FName>({TEXT("/Game/Ren/Loaded"), TEXT("/Game/Ren/OnDisk"), TEXT("/Game/Ren/Target")}));

	// A later run finds the saved references at the new path.
	UE::Testing::UnloadPackages();
	// Everything was unloaded and the registry scans again, so from here on only the saved files
	// speak. The earlier pointers are not used any more.
	UE::Testing::ResetAssetRegistry();
	const UTestRecord* Reloaded = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Ren/OnDisk.OnDisk"));
	ASSERT_NE(Reloaded, nullptr);
	ASSERT_NE(Reloaded->Other, nullptr);
	EXPECT_EQ(Utf8(Reloaded->Other->GetPathName()), "/Game/Ren/Moved/Target2.Target2");

	// Fixing up removes the redirector.
	UObjectRedirector* Redirector = LoadObject<UObjectRedirector>(nullptr, TEXT("/Game/Ren/Target.Target"));
	// Asked for as a UObjectRedirector, the old path gives the redirector itself; asked for as a
	// UTestThing further up, it gave the asset behind it.
	ASSERT_NE(Redirector, nullptr);
	// Both referencers were saved with the new path, so nothing needs the redirector any longer.
	// Its file, its registry entry and its own reference go together.
	Tools().FixupReferencers({Redirector});
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/Ren/Target.uasset")));
	EXPECT_FALSE(Find(TEXT("/Game/Ren/Target.Target")).IsValid());
	EXPECT_EQ(Referencers(TEXT("/Game/Ren/Target")).Num(), 0);
}

TEST_F(FAssetToolsTest, RenameRefusesATakenNameAndAReadOnlyRoot)
{
	UTestThing* First = SavedThing(TEXT("/Game/Taken/First"));
	SavedThing(TEXT("/Game/Taken/Second"));
	FLogCapture Log;
	EXPECT_FALSE(Tools().RenameAssets({FAssetRenameData(First, TEXT("/Game/Taken"), TEXT("Second"))}));
	// A refused rename must leave the asset where it was, not half moved.
	EXPECT_EQ(Utf8(First->GetPathName()), "/Game/Taken/First.First");
	EXPECT_FALSE(Tools().RenameAssets({FAssetRenameData(First, TEXT("/Engine/Taken"), TEXT("First"))}));
	EXPECT_FALSE(Tools().RenameAssets({FAssetRenameData(First, TEXT("/Game/Taken"), TEXT("Has Space"))}));

	// A built-in package is made by this callback when it is loaded and has no file. It gives the
	// test an asset whose source, not its target, lies under the read-only root.
	UE::CoreUObject::RegisterBuiltInPackage(TEXT("/Engine/ToolTests/Shape"), [](UPackage& Package) {
		NewObject<UTestThing>(&Package, FName(TEXT("Shape")), RF_Public | RF_Standalone);
	});
	UTestThing* Shape = LoadObject<UTestThing>(nullptr, TEXT("/Engine/ToolTests/Shape.Shape"));
	ASSERT_NE(Shape, nullptr);
	EXPECT_FALSE(Tools().RenameAssets({FAssetRenameData(Shape, TEXT("/Game/Stolen"), TEXT("Shape"))}));
	// Even a forced delete leaves a built-in asset alone; the result is the number of assets
	// deleted, so 0 means refused.
	EXPECT_EQ(ObjectTools::ForceDeleteObjects({Shape}, false), 0);
	EXPECT_TRUE(IsValid(Shape));
	EXPECT_EQ(Utf8(Shape->GetPathName()), "/Engine/ToolTests/Shape.Shape");
	EXPECT_TRUE(Log.Contains(TEXT("read-only")));
}

TEST_F(FAssetToolsTest, DuplicateMakesAnIndependentCopy)
{
	UTestRecord* Source = NewRecord(TEXT("/Game/Dup/Source"));
	// The inner thing lives inside the source. A copy that only took over the pointer would share
	// it, which the comparison of the two Inner objects below rules out.
	Source->Inner = NewObject<UTestThing>(Source, FName(TEXT("Inner")));
	Source->Str = TEXT("copied");
	ASSERT_TRUE(Save(Source));
	UTestRecord* Copy = Cast<UTestRecord>(Tools().DuplicateAsset(TEXT("Copy"), TEXT("/Game/Dup"), Source));
	ASSERT_NE(Copy, nullptr);
	EXPECT_EQ(Copy->Str, TEXT("copied"));
	EXPECT_NE(Copy->Inner.Get(), Source->Inner.Get());
	EXPECT_TRUE(Find(TEXT("/Game/Dup/Copy.Copy")).IsValid());
	ASSERT_TRUE(Save(Copy));
	EXPECT_TRUE(std::filesystem::exists(ProjectPath("Content/Dup/Copy.uasset")));
	// Changed only after the copy is saved, to show that the source keeps its own value.
	Copy->Str = TEXT("changed");
	EXPECT_EQ(Source->Str, TEXT("copied"));
	EXPECT_EQ(Tools().DuplicateAsset(TEXT("Copy"), TEXT("/Game/Dup"), Source), nullptr) << "a taken name is refused";
}

TEST_F(FAssetToolsTest, DeleteClearsReferencesRemovesTheFileAndTheRegistryFollows)
{
	UTestThing* Target = SavedThing(TEXT("/Game/Del/Target"));
	UTestRecord* Loaded = NewRecord(TEXT("/Game/Del/Loaded"));
	Loaded->Other = Target;
	// Target is held in a plain field and in an array, so that both kinds of reference have to be
	// cleared.
	Loaded->Things = {Target};
	ASSERT_TRUE(Save(Loaded));
	UTestRecord* OnDisk = NewRecord(TEXT("/Game/Del/OnDisk"));
	OnDisk->Other = Target;
	ASSERT_TRUE(Save(OnDisk));
	UE::Testing::UnloadPackages({OnDisk->GetPackage()});

	EXPECT_EQ(ObjectTools::DeleteObjects({Target}, false), 0) << "a used asset is not deleted without force";
	EXPECT_TRUE(IsValid(Target));

	TArray<FString> Removed;
	const FDelegateHandle Handle = Registry().OnAssetRemoved().AddLambda([&](const FAssetData& Asset) { Removed.Add(Asset.GetObjectPathString()); });
	// Force clears the references first and then deletes. The listener is there only for this
	// call, so it sees the removal of this one asset.
	EXPECT_EQ(ObjectTools::ForceDeleteObjects({Target}, false), 1);
	Registry().OnAssetRemoved().Remove(Handle);
	EXPECT_EQ(Removed, TArray<FString>({TEXT("/Game/Del/Target.Target")}));
	EXPECT_EQ(Loaded->Other, nullptr);
	// The slot in the array stays and becomes null, so the other indices of an array would not
	// shift.
	EXPECT_EQ(Loaded->Things[0].Get(), nullptr);
	EXPECT_FALSE(IsValid(Target));
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/Del/Target.uasset")));
	EXPECT_FALSE(Find(TEXT("/Game/Del/Target.Target")).IsValid());
	// Unlike a rename, a forced delete saves the referencers itself, including OnDisk, which was
	// not loaded.
	EXPECT_EQ(Referencers(TEXT("/Game/Del/Target")).Num(), 0) << "the referencers were saved without it";

	CollectGarbage();
	UE::Testing::UnloadPackages();
	// Set up before the load so that a reference still pointing at the deleted asset would be
	// caught in the log.
	FLogCapture Log;
	const UTestRecord* Reloaded = LoadObject<UTestRecord>(nullptr, TEXT("/Game/Del/OnDisk.OnDisk"));
	ASSERT_NE(Reloaded, nullptr);
	EXPECT_EQ(Reloaded->Other, nullptr);
	EXPECT_FALSE(Log.Contains(TEXT("which is missing")));

	// An asset nothing uses goes without force.
	UTestThing* Unused = SavedThing(TEXT("/Game/Del/Unused"));
	EXPECT_EQ(ObjectTools::DeleteObjects({Unused}, false), 1);
	EXPECT_FALSE(std::filesystem::exists(ProjectPath("Content/Del/Unused.uasset")));
}

TEST_F(FAssetToolsTest, ObjectNamesAreSanitizedAsTheEngineDoes)
{
	// Each character that is not allowed becomes one underscore and runs are not merged: the five
	// characters between quoted and single give five underscores. The accented letter is kept.
	const std::pair<const TCHAR*, const char*> Cases[] = {
		{TEXT("Chair"), "Chair"},
		{TEXT("Wooden Chair (1)"), "Wooden_Chair__1_"},
		{TEXT("a.b:c/d"), "a_b_c_d"},
		{TEXT("C\u00f4te"), "C\xc3\xb4te"},
		{TEXT("\"quoted\" & 'single'"), "_quoted_____single_"},
		{TEXT("tab\tnew\nline"), "tab_new_line"},
	};
	for (const auto& [Input, Expected] : Cases)
	{
		SCOPED_TRACE(Utf8(Input));
		// The expected UTF-8 bytes go through the engine's string and back, so both sides pass the
		// same conversion before they are compared.
		EXPECT_EQ(Utf8(ObjectTools::SanitizeObjectName(Input)), Utf8(FString(UTF8_TO_TCHAR(Expected))));
	}
}
