// Gameplay tags: containers that keep their order and answer for parents, the project's tag
// tables, tag validity, and tags added to a tag source file read back.
#include "GameplayTagContainer.h"
#include "GameplayTagsEditorModule.h"
#include "GameplayTagsManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/ConfigTesting.h"
#include "UObject/PropertyRecord.h"
#include "UObject/PropertyTable.h"

namespace
{
	// Makes the tag straight from the name without asking the manager, so the tests can use tags
	// that no source file lists, such as A.B.C.
	FGameplayTag Tag(const TCHAR* Name) { return FGameplayTag::FromName(FName(Name)); }

	// The tag manager is one object shared by the whole process, so its tree outlives a single
	// test. The fixture rebuilds that tree on both sides of each test to keep one test's tags out
	// of the next.
	class FGameplayTagsTest : public FPackageTest
	{
	protected:
		void SetUp() override
		{
			FPackageTest::SetUp();
			// Comes after the base setup, so the tree is built from the project as that setup
			// leaves it. A test that writes tag files later has to refresh again itself.
			UGameplayTagsManager::Get().EditorRefreshGameplayTagTree();
		}
		void TearDown() override
		{
			FPackageTest::TearDown();
			// Comes after the base teardown, so the tree is rebuilt from what is left then rather
			// than from what the test had in place.
			UGameplayTagsManager::Get().EditorRefreshGameplayTagTree();
		}
	};

	/** An asset holding tags, to see them through a package. */
	struct FTaggedRecord
	{
		DECLARE_STRUCT(FTaggedRecord)
		FGameplayTagContainer Tags;
		FGameplayTag Single;
	};
}

// The record functions get only this struct description and an untyped pointer, so a new field has
// to be listed here as well to be written and read back.
IMPLEMENT_STRUCT(FTaggedRecord, TEXT("/Script/GameplayTagsTests"),
	Struct.Property(TEXT("Tags"), &ThisStruct::Tags);
	Struct.Property(TEXT("Single"), &ThisStruct::Single);
)

/** An asset with tags of its own and in a nested record. */
class UTestTaggedAsset : public UObject
{
	DECLARE_CLASS(UTestTaggedAsset, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/GameplayTagsTests"), )

public:
	explicit UTestTaggedAsset(const FObjectInitializer& Initializer) : UObject(Initializer) {}
	FGameplayTagContainer GameplayTags;
	TArray<FTaggedRecord> Records;
};

// Records is an array of a struct with its own property list, so saving the asset also takes the
// tags through a nested level.
IMPLEMENT_CLASS(UTestTaggedAsset,
	Class.Property(TEXT("GameplayTags"), &ThisClass::GameplayTags);
	Class.Property(TEXT("Records"), &ThisClass::Records);
)

TEST_F(FGameplayTagsTest, ContainersKeepTheirOrderAndMatchParents)
{
	FGameplayTagContainer Container;
	Container.AddTag(Tag(TEXT("Tesku.Material.wood")));
	Container.AddTag(Tag(TEXT("Tesku.Category.furniture.chair")));
	Container.AddTag(Tag(TEXT("Tesku.Material.wood")));
	Container.AddTag(FGameplayTag());
	EXPECT_EQ(Utf8(Container.ToStringSimple()), "Tesku.Material.wood, Tesku.Category.furniture.chair") << "order kept, no repeats, no empty tag";

	EXPECT_TRUE(Container.HasTag(Tag(TEXT("Tesku.Category.furniture"))));
	// Tag names compare without regard to case, so the lower-case parent matches as well.
	EXPECT_TRUE(Container.HasTag(Tag(TEXT("tesku.category"))));
	EXPECT_FALSE(Container.HasTagExact(Tag(TEXT("Tesku.Category.furniture"))));
	EXPECT_TRUE(Container.HasTagExact(Tag(TEXT("Tesku.Category.furniture.chair"))));
	EXPECT_FALSE(Container.HasTag(Tag(TEXT("Tesku.Category.furniture.chair.arm")))) << "nothing more specific than what it holds";
	EXPECT_FALSE(Container.HasTag(Tag(TEXT("Tesku.Cat")))) << "a prefix of a segment is no parent";
	EXPECT_FALSE(Container.HasTag(FGameplayTag()));

	// Nothing held lies under Tesku.Placement.floor, but Tesku.Material is a parent of the held
	// Tesku.Material.wood. One match is enough for HasAny and too few for HasAll, and the exact
	// form fails because Tesku.Material itself is not held.
	FGameplayTagContainer Wanted;
	Wanted.AddTag(Tag(TEXT("Tesku.Placement.floor")));
	Wanted.AddTag(Tag(TEXT("Tesku.Material")));
	EXPECT_TRUE(Container.HasAny(Wanted));
	EXPECT_FALSE(Container.HasAll(Wanted));
	EXPECT_FALSE(Container.HasAnyExact(Wanted));
	// Filter keeps the held tags that match a wanted one, here just Tesku.Material.wood.
	EXPECT_EQ(Container.Filter(Wanted).Num(), 1);
	// The held tags count along with their parents, and the shared root counts once: Tesku,
	// Tesku.Material, Tesku.Material.wood, Tesku.Category, Tesku.Category.furniture and
	// Tesku.Category.furniture.chair.
	EXPECT_EQ(Container.GetGameplayTagParents().Num(), 6);

	EXPECT_TRUE(Tag(TEXT("A.B.C")).MatchesTag(Tag(TEXT("A.B"))));
	EXPECT_FALSE(Tag(TEXT("A.B")).MatchesTag(Tag(TEXT("A.B.C"))));
	EXPECT_EQ(Tag(TEXT("A.B.C")).RequestDirectParent(), Tag(TEXT("A.B")));
	EXPECT_FALSE(Tag(TEXT("A")).RequestDirectParent().IsValid());
	// The depth is the number of leading segments in common, here A and B.
	EXPECT_EQ(Tag(TEXT("A.B.C")).MatchesTagDepth(Tag(TEXT("A.B.D"))), 2);

	FGameplayTagContainer Leaf;
	Leaf.AddTag(Tag(TEXT("A")));
	// Adding the more specific A.B drops the held A, which A.B already answers for. Removing A.B
	// afterwards therefore leaves nothing behind.
	EXPECT_TRUE(Leaf.AddLeafTag(Tag(TEXT("A.B"))));
	EXPECT_EQ(Utf8(Leaf.ToStringSimple()), "A.B");
	EXPECT_TRUE(Leaf.RemoveTag(Tag(TEXT("A.B"))));
	EXPECT_TRUE(Leaf.IsEmpty());
}

TEST_F(FGameplayTagsTest, TagsComeFromTheDefaultFileAndTheTagsFolder)
{
	// The default file lists its tags under the settings section, while files in the Tags folder
	// use the GameplayTagsList section.
	WriteText(ProjectPath("Config/DefaultGameplayTags.ini"),
		"[/Script/GameplayTags.GameplayTagsSettings]\n+GameplayTagList=(Tag=\"Game.Weapon.Sword\",DevComment=\"Sharp\")\n");
	WriteText(ProjectPath("Config/Tags/Extra.ini"),
		"[/Script/GameplayTags.GameplayTagsList]\n+GameplayTagList=(Tag=\"Tesku.SimReady.sim_ready\",DevComment=\"\")\n+GameplayTagList=(Tag=\"Bad..Tag\",DevComment=\"\")\n");
	UGameplayTagsManager& Manager = UGameplayTagsManager::Get();
	// The tree from SetUp predates both files, so without this refresh none of their tags would be
	// found.
	Manager.EditorRefreshGameplayTagTree();

	// With false as the second argument a missing tag comes back as an empty one, without an error
	// being raised.
	EXPECT_TRUE(Manager.RequestGameplayTag(TEXT("Game.Weapon.Sword"), false).IsValid());
	EXPECT_TRUE(Manager.RequestGameplayTag(TEXT("Game.Weapon"), false).IsValid()) << "parents are tags too";
	// The lookup ignores case, and the answer has the spelling from the file, not that of the
	// request.
	EXPECT_EQ(Utf8(Manager.RequestGameplayTag(TEXT("tesku.simready.SIM_READY"), false).ToString()), "Tesku.SimReady.sim_ready");
	// The malformed entry is dropped by itself; the good entry in the same file was still loaded.
	EXPECT_FALSE(Manager.RequestGameplayTag(TEXT("Bad..Tag"), false).IsValid());
	EXPECT_FALSE(Manager.RequestGameplayTag(TEXT("Game.Shield"), false).IsValid());
	EXPECT_FALSE(FGameplayTag::RequestGameplayTag(TEXT("Game.Shield"), false).IsValid());

	FString Comment;
	FName Source;
	bool bExplicit = false;
	bool bRestricted = false;
	bool bChildren = false;
	ASSERT_TRUE(Manager.GetTagEditorData(TEXT("Game.Weapon.Sword"), Comment, Source, bExplicit, bRestricted, bChildren));
	EXPECT_EQ(Utf8(Comment), "Sharp");
	EXPECT_EQ(Source, UGameplayTagsManager::DefaultSourceName);
	EXPECT_TRUE(bExplicit);
	// Game.Weapon exists only as the parent of a listed tag, so it is not explicit. The flag is
	// still true from the call before, so a false here shows that it was written.
	ASSERT_TRUE(Manager.GetTagEditorData(TEXT("Game.Weapon"), Comment, Source, bExplicit, bRestricted, bChildren));
	EXPECT_FALSE(bExplicit);
	EXPECT_TRUE(Manager.GetTagSourceNames().Contains(FName(TEXT("Extra.ini"))));
	// Descendants at every depth count but the tag itself does not: Game.Weapon and
	// Game.Weapon.Sword.
	EXPECT_EQ(Manager.RequestGameplayTagChildren(Manager.RequestGameplayTag(TEXT("Game"), false)).Num(), 2);
}

TEST_F(FGameplayTagsTest, TagStringsAreValidatedAsTheEngineDoes)
{
	const std::pair<const TCHAR*, bool> Cases[] = {
		{TEXT("Tesku.Category.furniture"), true},
		{TEXT("Single"), true},
		{TEXT("With_Under.Score9"), true},
		{TEXT(""), false},
		{TEXT(".Leading"), false},
		{TEXT("Trailing."), false},
		{TEXT("Double..Dot"), false},
		{TEXT(" Padded"), false},
		{TEXT("Padded "), false},
		{TEXT("Has,Comma"), false},
		{TEXT("Has\"Quote"), false},
		{TEXT("Has'Apostrophe"), false},
		{TEXT("Has\nNewline"), false},
	};
	for (const auto& [Text, bValid] : Cases)
	{
		SCOPED_TRACE(Utf8(Text));
		FText Error;
		FString Fixed;
		EXPECT_EQ(UGameplayTagsManager::Get().IsValidGameplayTagString(Text, &Error, &Fixed), bValid);
		if (!bValid) { EXPECT_FALSE(Error.IsEmpty()); }
	}
	FString Fixed;
	// The error text is optional. In the corrected string the outer dots go, the double dot
	// becomes one and the comma turns into an underscore.
	UGameplayTagsManager::Get().IsValidGameplayTagString(TEXT(".A..B,C."), nullptr, &Fixed);
	EXPECT_EQ(Utf8(Fixed), "A.B_C");
}

TEST_F(FGameplayTagsTest, AddedTagsAreWrittenToTheirSourceFileAndReadBack)
{
	IGameplayTagsEditorModule& Editor = IGameplayTagsEditorModule::Get();
	// Furniture goes in before chair, the reverse of alphabetical order, so the order check on the
	// file can tell sorting from plain appending.
	ASSERT_TRUE(Editor.AddNewGameplayTagToINI(TEXT("Tesku.Category.furniture"), TEXT("Added by the Tesku importer."), TEXT("TeskuTags.ini")));
	ASSERT_TRUE(Editor.AddNewGameplayTagToINI(TEXT("Tesku.Category.chair"), TEXT("Added by the Tesku importer."), TEXT("TeskuTags.ini")));
	// Succeeds without touching the existing entry: the new comment must not turn up in the file,
	// as checked below.
	EXPECT_TRUE(Editor.AddNewGameplayTagToINI(TEXT("Tesku.Category.chair"), TEXT("again"), TEXT("TeskuTags.ini"))) << "a known tag is no error";
	EXPECT_FALSE(Editor.AddNewGameplayTagToINI(TEXT("Not..Valid"), TEXT(""), TEXT("TeskuTags.ini")));
	// With no source named, the tag goes to the project's default tag file.
	ASSERT_TRUE(Editor.AddNewGameplayTagToINI(TEXT("Project.Own"), TEXT("In the default file")));

	const std::string Written = ReadText(ProjectPath("Config/Tags/TeskuTags.ini"));
	EXPECT_NE(Written.find("[/Script/GameplayTags.GameplayTagsList]"), std::string::npos) << Written;
	const size_t Chair = Written.find("GameplayTagList=(Tag=\"Tesku.Category.chair\",DevComment=\"Added by the Tesku importer.\")");
	const size_t Furniture = Written.find("GameplayTagList=(Tag=\"Tesku.Category.furniture\",DevComment=\"Added by the Tesku importer.\")");
	// Both entries must be found for the order check to mean anything: a missing furniture entry
	// gives npos, the largest size_t, and the comparison would then pass.
	EXPECT_NE(Chair, std::string::npos) << Written;
	EXPECT_NE(Furniture, std::string::npos) << Written;
	EXPECT_LT(Chair, Furniture) << "the list is kept sorted";
	EXPECT_EQ(Written.find("again"), std::string::npos);
	EXPECT_NE(ReadText(ProjectPath("Config/DefaultGameplayTags.ini")).find("Tag=\"Project.Own\""), std::string::npos);

	// A later run reads them from the files.
	UE::Testing::ResetConfigSystem();
	// The config reset has to come first, so that the refresh takes the tags from disk and not
	// from values still held in memory.
	UGameplayTagsManager::Get().EditorRefreshGameplayTagTree();
	const FGameplayTag Furnished = UGameplayTagsManager::Get().RequestGameplayTag(TEXT("Tesku.Category.furniture"), false);
	EXPECT_TRUE(Furnished.IsValid());
	EXPECT_TRUE(UGameplayTagsManager::Get().RequestGameplayTag(TEXT("Project.Own"), false).IsValid());
	FString Comment;
	FName Source;
	bool bExplicit = false;
	// This flag and the next start at the opposite of what is expected, so the checks fail if the
	// call leaves them alone.
	bool bRestricted = true;
	bool bChildren = false;
	ASSERT_TRUE(UGameplayTagsManager::Get().GetTagEditorData(TEXT("Tesku.Category.furniture"), Comment, Source, bExplicit, bRestricted, bChildren));
	EXPECT_EQ(Source, FName(TEXT("TeskuTags.ini")));
	EXPECT_FALSE(bRestricted);
	EXPECT_TRUE(bChildren);
}

TEST_F(FGameplayTagsTest, ContainersAreStoredInRecordsWithTheirOrder)
{
	FTaggedRecord Record;
	// Added against alphabetical order, so a container that sorted its tags on the way through
	// would be noticed.
	Record.Tags.AddTag(Tag(TEXT("Z.Last")));
	Record.Tags.AddTag(Tag(TEXT("A.First")));
	Record.Single = Tag(TEXT("One.Tag"));
	const TSharedRef<FJsonObject> Json = UE::CoreUObject::WriteRecord(FTaggedRecord::StaticStruct(), &Record);
	FTaggedRecord Back;
	UE::CoreUObject::ReadRecord(FTaggedRecord::StaticStruct(), &Back, *Json);
	EXPECT_EQ(Utf8(Back.Tags.ToStringSimple()), "Z.Last, A.First");
	EXPECT_EQ(Back.Single, Record.Single);
}

TEST_F(FGameplayTagsTest, ContainersSurviveAPackageSaveAndLoad)
{
	// The object has the same name as the last part of its package path, which gives the path
	// /Game/Tagged/T.T used for loading.
	UTestTaggedAsset* Asset = NewObject<UTestTaggedAsset>(CreatePackage(TEXT("/Game/Tagged/T")), FName(TEXT("T")), RF_Public | RF_Standalone);
	Asset->GameplayTags.AddTag(Tag(TEXT("Tesku.SimReady.sim_ready")));
	Asset->GameplayTags.AddTag(Tag(TEXT("Tesku.Category.furniture")));
	FTaggedRecord Nested;
	Nested.Tags.AddTag(Tag(TEXT("Tesku.Material.wood")));
	Asset->Records.Add(Nested);
	ASSERT_TRUE(Save(Asset));
	// Without unloading, LoadObject could return the object still in memory and the saved package
	// would go unread. Asset must not be used after this.
	UE::Testing::UnloadPackages();
	const UTestTaggedAsset* Loaded = LoadObject<UTestTaggedAsset>(nullptr, TEXT("/Game/Tagged/T.T"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Utf8(Loaded->GameplayTags.ToStringSimple()), "Tesku.SimReady.sim_ready, Tesku.Category.furniture");
	// Parent matching has to work on the loaded container too, not only the list of tags it holds.
	EXPECT_TRUE(Loaded->GameplayTags.HasTag(Tag(TEXT("Tesku.Category"))));
	// Stops the test here if the array came back empty, before the first record is indexed.
	ASSERT_EQ(Loaded->Records.Num(), 1);
	EXPECT_TRUE(Loaded->Records[0].Tags.HasTagExact(Tag(TEXT("Tesku.Material.wood"))));
}
