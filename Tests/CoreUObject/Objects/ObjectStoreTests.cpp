// The object store: names unique per outer, generated names, paths, renames, weak pointers,
// garbage that something still holds, and references cleared when objects are freed.
#include "Support/PackageTestTypes.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"
#include "UObject/GCObject.h"
#include "UObject/MetaData.h"
#include "UObject/ObjectReferences.h"
#include "UObject/UObjectHash.h"
#include "UObject/WeakObjectPtrTemplates.h"

namespace
{
	/** Holds objects across collections, as the undo buffer does. */
	struct FTestHolder final : FGCObject
	{
		// Plain pointers do not keep objects alive; these count only because AddReferencedObjects
		// reports them during a collection. The hold ends when the holder is destroyed.
		TArray<UObject*> Held;
		void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObjects(Held); }
		FString GetReferencerName() const override { return TEXT("FTestHolder"); }
	};
}

using FObjectStoreTest = FPackageTest;

TEST_F(FObjectStoreTest, NamesAreUniquePerOuterAndGeneratedAsTheEngineDoes)
{
	UPackage* First = CreatePackage(TEXT("/Game/Store/First"));
	UPackage* Second = CreatePackage(TEXT("/Game/Store/Second"));
	UTestThing* A = NewObject<UTestThing>(First);
	UTestThing* B = NewObject<UTestThing>(First);
	ASSERT_TRUE(A && B);
	// rfind with position 0 matches only at the start, so this tests the prefix: the class name
	// without its U, then an underscore and a number.
	EXPECT_TRUE(Utf8(A->GetName()).rfind("TestThing_", 0) == 0);
	EXPECT_NE(A->GetFName(), B->GetFName());

	UTestThing* Named = NewObject<UTestThing>(First, FName(TEXT("Chair")));
	ASSERT_NE(Named, nullptr);
	// Has to exist before the refused creation, as it catches what is logged from here on.
	FLogCapture Log;
	// A taken name gives null; the existing object is neither returned nor replaced.
	EXPECT_EQ(NewObject<UTestThing>(First, FName(TEXT("chair"))), nullptr) << "names compare without case";
	EXPECT_TRUE(Log.Contains(TEXT("already has that name")));
	EXPECT_NE(NewObject<UTestThing>(Second, FName(TEXT("Chair"))), nullptr) << "another outer may use the name";
	// Chair is taken in First, so the name offered has to differ from the one asked for.
	EXPECT_NE(MakeUniqueObjectName(First, UTestThing::StaticClass(), FName(TEXT("Chair"))), FName(TEXT("Chair")));
}

TEST_F(FObjectStoreTest, ObjectsAreFoundByOuterAndNameAndByPath)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Props/SM_Chair"));
	UTestThing* Asset = NewObject<UTestThing>(Package, FName(TEXT("SM_Chair")), RF_Public | RF_Standalone);
	// Sub and Deeper build a chain of package, asset, Body and Part, which is enough to show both
	// kinds of separator.
	UTestThing* Sub = NewObject<UTestThing>(Asset, FName(TEXT("Body")));
	UTestThing* Deeper = NewObject<UTestThing>(Sub, FName(TEXT("Part")));

	EXPECT_EQ(Utf8(Package->GetPathName()), "/Game/Props/SM_Chair");
	EXPECT_EQ(Utf8(Asset->GetPathName()), "/Game/Props/SM_Chair.SM_Chair");
	// A colon marks the step from the asset to what is inside it; the steps before and after use a
	// dot.
	EXPECT_EQ(Utf8(Sub->GetPathName()), "/Game/Props/SM_Chair.SM_Chair:Body");
	EXPECT_EQ(Utf8(Deeper->GetPathName()), "/Game/Props/SM_Chair.SM_Chair:Body.Part");
	// The stop outer is left out together with everything above it, but the colon keeps its place
	// below the asset.
	EXPECT_EQ(Utf8(Deeper->GetPathName(Package)), "SM_Chair:Body.Part");
	EXPECT_EQ(Utf8(Asset->GetFullName()), "TestThing /Game/Props/SM_Chair.SM_Chair");
	EXPECT_EQ(Sub->GetPackage(), Package);
	EXPECT_EQ(Deeper->GetTypedOuter<UPackage>(), Package);
	// The asset sits directly in its package and is public; Body is neither.
	EXPECT_TRUE(Asset->IsAsset());
	EXPECT_FALSE(Sub->IsAsset());

	// The rows include a path in lower case, an unknown object in a known package and an unknown
	// package. The last two give null.
	const std::pair<const TCHAR*, UObject*> Paths[] = {
		{TEXT("/Game/Props/SM_Chair"), Package},
		{TEXT("/Game/Props/SM_Chair.SM_Chair"), Asset},
		{TEXT("/game/props/sm_chair.sm_chair"), Asset},
		{TEXT("/Game/Props/SM_Chair.SM_Chair:Body"), Sub},
		{TEXT("/Game/Props/SM_Chair.SM_Chair:Body.Part"), Deeper},
		{TEXT("/Game/Props/SM_Chair.Nope"), nullptr},
		{TEXT("/Game/Props/Other.Other"), nullptr},
	};
	for (const auto& [Path, Expected] : Paths)
	{
		SCOPED_TRACE(Utf8(Path));
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, Path), Expected);
	}
	EXPECT_EQ(FindObject<UTestThing>(Asset, TEXT("Body")), Sub);
	// A path can be given relative to an outer, and it uses the same separators as a full one.
	EXPECT_EQ(FindObject<UTestThing>(Package, TEXT("SM_Chair:Body.Part")), Deeper);
	EXPECT_EQ(FindObject<UTestDerivedThing>(Package, TEXT("SM_Chair")), nullptr) << "the class must match";
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Props/SM_Chair")), Package);
	// The class'path' form is accepted, and since the object is already in memory, that same
	// object is returned.
	EXPECT_EQ(LoadObject<UTestThing>(nullptr, TEXT("TestThing'/Game/Props/SM_Chair.SM_Chair'")), Asset);

	TArray<UObject*> Inside;
	GetObjectsWithOuter(Package, Inside, true);
	// The nested walk finds the asset, Body and Part, while the direct one below finds only the
	// asset.
	EXPECT_EQ(Inside.Num(), 3);
	Inside.Reset();
	GetObjectsWithOuter(Package, Inside, false);
	EXPECT_EQ(Inside.Num(), 1);
}

TEST_F(FObjectStoreTest, APathJoinsEveryOuterUpToTheStopOuterHoweverDeepTheChain)
{
	// Forty levels below an asset: deeper than paths are usually made in one go.
	UPackage* Package = CreatePackage(TEXT("/Game/Deep/Chain"));
	TArray<UTestThing*> Chain;
	Chain.Add(NewObject<UTestThing>(Package, FName(TEXT("Chain")), RF_Public | RF_Standalone));
	// An FName stores its number one higher than it shows, so Level + 1 makes level 1 read Part_1.
	// The index in Chain is therefore also the number in the name.
	for (int32 Level = 1; Level < 40; ++Level) { Chain.Add(NewObject<UTestThing>(Chain.Last(), FName(TEXT("Part"), Level + 1))); }
	/** The names from one level of the chain down to another, each set off as its outer asks. */
	auto Below = [](int32 From, int32 To)
	{
		// The first name gets no separator, and a colon comes only before level 1. Below(0, 2)
		// gives "Chain:Part_1.Part_2" and Below(6, 8) gives "Part_6.Part_7.Part_8".
		std::string Path = From == 0 ? "Chain" : "Part_" + std::to_string(From);
		for (int32 Level = From + 1; Level <= To; ++Level) { Path += (Level == 1 ? ":Part_" : ".Part_") + std::to_string(Level); }
		return Path;
	};
	struct FCase
	{
		// The level in the chain of the object whose path is asked for.
		int32 Object;
		/** The outer the path stops at: -2 none, -1 the package, else a level of the chain. */
		int32 Stop;
	};
	// Covers the full depth with stops at both ends and in between, as well as short chains. {39,
	// 38} leaves the single name Part_39, and {0, -1} leaves only Chain.
	const TArray<FCase> Cases = {{39, -2}, {39, -1}, {39, 0}, {39, 5}, {39, 22}, {39, 38}, {16, -2}, {15, -2}, {17, 0}, {1, -2}, {0, -1}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(testing::Message() << "object " << Case.Object << ", stop " << Case.Stop);
		// The cast gives the two inner branches a common type, as a package and a UTestThing
		// pointer share only a base class.
		const UObject* Stop = Case.Stop == -2 ? nullptr : Case.Stop == -1 ? static_cast<UObject*>(Package) : Chain[Case.Stop];
		// The stop outer itself is not in the path, so names begin one level below it. For the
		// package, -1 + 1 gives level 0, the asset.
		const std::string Expected = Case.Stop == -2 ? "/Game/Deep/Chain." + Below(0, Case.Object) : Below(Case.Stop + 1, Case.Object);
		EXPECT_EQ(Utf8(Chain[Case.Object]->GetPathName(Stop)), Expected);
	}
	EXPECT_EQ(Utf8(Chain[7]->GetPathName(Chain[7])), "") << "an object is its own stop outer";
	EXPECT_EQ(Chain[39]->GetPathName(), Chain[39]->GetPathName(nullptr));
	// Feeds the longest path back through the lookup, so writing and parsing must agree at this
	// depth too.
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, *Chain[39]->GetPathName()), Chain[39]) << "the path finds the object";
}

TEST_F(FObjectStoreTest, APathMadeBesideAnotherFollowsEveryRenameOfTheOutersTheyShare)
{
	// Objects side by side share their outers' path; each change to a shared outer shows at once.
	UPackage* Package = CreatePackage(TEXT("/Game/Side/Level"));
	UPackage* Elsewhere = CreatePackage(TEXT("/Game/Side/Other"));
	UTestThing* World = NewObject<UTestThing>(Package, FName(TEXT("Level")), RF_Public | RF_Standalone);
	UTestThing* Level = NewObject<UTestThing>(World, FName(TEXT("PersistentLevel")));
	// The number 1 shows as Actor_0 and the 2 below as Actor_1.
	UTestThing* First = NewObject<UTestThing>(Level, FName(TEXT("Actor"), 1));
	UTestThing* Second = NewObject<UTestThing>(Level, FName(TEXT("Actor"), 2));
	UTestThing* FirstPart = NewObject<UTestThing>(First, FName(TEXT("Root")));
	UTestThing* SecondPart = NewObject<UTestThing>(Second, FName(TEXT("Root")));
	// Stop defaults to null, which asks for the full path from the package down.
	auto Path = [](const UObject* Object, const UObject* Stop = nullptr) { return Utf8(Object->GetPathName(Stop)); };

	EXPECT_EQ(Path(FirstPart), "/Game/Side/Level.Level:PersistentLevel.Actor_0.Root");
	EXPECT_EQ(Path(SecondPart), "/Game/Side/Level.Level:PersistentLevel.Actor_1.Root");
	EXPECT_EQ(Path(Second), "/Game/Side/Level.Level:PersistentLevel.Actor_1");
	// Asking with other stop outers between two full paths checks that a shared beginning made for
	// one stop is not used for another; the full path of FirstPart is asked for again at the end.
	EXPECT_EQ(Path(SecondPart, World), "PersistentLevel.Actor_1.Root") << "another stop outer";
	EXPECT_EQ(Path(FirstPart, Level), "Actor_0.Root");
	EXPECT_EQ(Path(FirstPart), "/Game/Side/Level.Level:PersistentLevel.Actor_0.Root");

	struct FCase
	{
		const char* Name;
		// ASSERT_TRUE returns from the function it stands in, which suits these void lambdas; a
		// failure ends only the change, and the path checks after it still run.
		TFunction<void()> Change;
		// The full paths expected for FirstPart and SecondPart once the change is made.
		const char* First;
		const char* Second;
	};
	// The rows build on each other and cannot be reordered. MainLevel and MAINLEVEL are equal as
	// names, yet the path must show the new spelling. Moving Second into First lengthens only the
	// second path, from Actor_1.Root to Actor_0.Actor_1.Root.
	const TArray<FCase> Cases = {
		{"the level renamed", [&] { ASSERT_TRUE(Level->Rename(TEXT("MainLevel"))); },
			"/Game/Side/Level.Level:MainLevel.Actor_0.Root", "/Game/Side/Level.Level:MainLevel.Actor_1.Root"},
		{"the level's name spelled otherwise", [&] { ASSERT_TRUE(Level->Rename(TEXT("MAINLEVEL"))); },
			"/Game/Side/Level.Level:MAINLEVEL.Actor_0.Root", "/Game/Side/Level.Level:MAINLEVEL.Actor_1.Root"},
		{"the asset moved to another package", [&] { ASSERT_TRUE(World->Rename(nullptr, Elsewhere)); },
			"/Game/Side/Other.Level:MAINLEVEL.Actor_0.Root", "/Game/Side/Other.Level:MAINLEVEL.Actor_1.Root"},
		{"an actor moved into the other", [&] { ASSERT_TRUE(Second->Rename(nullptr, First)); },
			"/Game/Side/Other.Level:MAINLEVEL.Actor_0.Root", "/Game/Side/Other.Level:MAINLEVEL.Actor_0.Actor_1.Root"},
		{"the package renamed", [&] { ASSERT_TRUE(Elsewhere->Rename(TEXT("/Game/Side/Moved"))); },
			"/Game/Side/Moved.Level:MAINLEVEL.Actor_0.Root", "/Game/Side/Moved.Level:MAINLEVEL.Actor_0.Actor_1.Root"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Case.Change();
		EXPECT_EQ(Path(FirstPart), Case.First);
		EXPECT_EQ(Path(SecondPart), Case.Second);
		// Looks the object up by its new path, so the name lookup has to follow the renames as
		// well as the path text.
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, *SecondPart->GetPathName()), SecondPart);
	}
}

TEST_F(FObjectStoreTest, RenameMovesNameAndOuterAndRefusesATakenName)
{
	UPackage* From = CreatePackage(TEXT("/Game/Rename/From"));
	UPackage* To = CreatePackage(TEXT("/Game/Rename/To"));
	UTestThing* Asset = NewObject<UTestThing>(From, FName(TEXT("From")), RF_Public | RF_Standalone);
	UTestThing* Sub = NewObject<UTestThing>(Asset, FName(TEXT("Sub")));
	UTestThing* Blocker = NewObject<UTestThing>(To, FName(TEXT("Taken")), RF_Public | RF_Standalone);
	From->GetMetaData()->SetValue(Asset, TEXT("Key"), TEXT("Value"));
	// Cleared after the setup, which may itself mark the packages, so that a dirty flag seen later
	// comes from the rename.
	From->SetDirtyFlag(false);
	To->SetDirtyFlag(false);

	TArray<std::tuple<UObject*, FName, FName>> Renamed;
	// The delegate is shared by the whole process and the lambda refers to a local array, so the
	// handle has to be removed before the test returns.
	const FDelegateHandle Handle = FCoreUObjectDelegates::OnObjectRenamed.AddLambda([&](UObject* Object, UObject* OldOuter, FName OldName) {
		Renamed.Add({Object, OldOuter ? OldOuter->GetFName() : FName(), OldName});
	});

	// "taken" matches the existing "Taken" because names compare without case.
	EXPECT_FALSE(Asset->Rename(TEXT("taken"), To)) << "a taken name is refused";
	EXPECT_EQ(Asset->GetOuter(), From);
	// REN_Test answers whether the rename would succeed, without moving the object.
	EXPECT_TRUE(Asset->Rename(TEXT("Moved"), To, REN_Test));
	EXPECT_EQ(Asset->GetOuter(), From) << "a test changes nothing";
	// A null name keeps the current one, so only the outer would change; Sub lives inside Asset,
	// and the move would form a loop.
	EXPECT_FALSE(Asset->Rename(nullptr, Sub)) << "an object cannot move inside itself";

	ASSERT_TRUE(Asset->Rename(TEXT("Moved"), To));
	EXPECT_EQ(Utf8(Asset->GetPathName()), "/Game/Rename/To.Moved");
	// Sub was not renamed itself; its path changes because its outer moved.
	EXPECT_EQ(Utf8(Sub->GetPathName()), "/Game/Rename/To.Moved:Sub");
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Rename/From.From")), nullptr);
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Rename/To.Moved:Sub")), Sub);
	// Both packages changed, as one lost an object and the other gained it.
	EXPECT_TRUE(From->IsDirty());
	EXPECT_TRUE(To->IsDirty());
	EXPECT_EQ(Utf8(To->GetMetaData()->GetValue(Asset, TEXT("Key"))), "Value") << "metadata follows into the new package";
	EXPECT_FALSE(From->GetMetaData()->HasObjectValues(Asset));
	// The refused and the test-only calls raised no event, so just the real move is recorded, with
	// the outer and name from before it.
	ASSERT_EQ(Renamed.Num(), 1);
	EXPECT_EQ(std::get<1>(Renamed[0]), From->GetFName());
	EXPECT_EQ(std::get<2>(Renamed[0]), FName(TEXT("From")));

	// With no outer given, the object stays in its package, and the name Taken becomes free for
	// the next call.
	ASSERT_TRUE(Blocker->Rename(TEXT("Renamed")));
	EXPECT_EQ(Blocker->GetOuter(), To);
	EXPECT_TRUE(Asset->Rename(TEXT("Taken"))) << "the old name is free again";

	// A deleted object gives its name up to the next one, as garbage collection would.
	UTestThing* Deleted = NewObject<UTestThing>(To, FName(TEXT("Gone")), RF_Public | RF_Standalone);
	Deleted->MarkAsGarbage();
	// Succeeds although the garbage object still has the name, because a real rename could take it
	// over.
	EXPECT_TRUE(Blocker->Rename(TEXT("Gone"), nullptr, REN_Test));
	EXPECT_EQ(Deleted->GetOuter(), To) << "a test changes nothing";
	ASSERT_TRUE(Blocker->Rename(TEXT("Gone")));
	EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Rename/To.Gone")), Blocker);
	// The garbage object is moved out of the package to make room, so the path now leads to
	// Blocker.
	EXPECT_NE(Deleted->GetOuter(), To);
	FCoreUObjectDelegates::OnObjectRenamed.Remove(Handle);
}

TEST_F(FObjectStoreTest, WeakPointersReadNullOnceTheObjectIsGarbageOrFreed)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Weak/W"));
	UTestThing* Thing = NewObject<UTestThing>(Package, FName(TEXT("W")), RF_Public | RF_Standalone);
	TWeakObjectPtr<UTestThing> Weak(Thing);
	EXPECT_EQ(Weak.Get(), Thing);
	EXPECT_TRUE(Weak.IsValid());

	Thing->MarkAsGarbage();
	EXPECT_FALSE(IsValid(Thing));
	// Get treats marked garbage as null even though the object still exists, and Get(true) still
	// returns it until a collection frees it.
	EXPECT_EQ(Weak.Get(), nullptr);
	EXPECT_EQ(Weak.Get(true), Thing);
	EXPECT_TRUE(Weak.IsStale());
	Thing->ClearGarbage();
	// Clearing the mark makes the same weak pointer valid again, with nothing to reassign.
	EXPECT_EQ(Weak.Get(), Thing);

	Thing->MarkAsGarbage();
	CollectGarbage();
	// After the collection even Get(true) gives null, so the object was freed despite its
	// RF_Standalone flag.
	EXPECT_EQ(Weak.Get(true), nullptr);
	// A new object in the freed slot is not the one the pointer named.
	UTestThing* Next = NewObject<UTestThing>(Package, FName(TEXT("Next")));
	EXPECT_NE(Next, nullptr);
	// The pointer has to recognise the object it was made for, not merely the slot, or it could
	// return Next.
	EXPECT_EQ(Weak.Get(true), nullptr);
	// A pointer that was never set is told apart from one whose object has gone, which reads as
	// stale.
	EXPECT_TRUE(TWeakObjectPtr<UTestThing>().IsExplicitlyNull());
}

TEST_F(FObjectStoreTest, GarbageThatSomethingHoldsStaysWithItsOutersUntilReleased)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Held/H"));
	UTestThing* Asset = NewObject<UTestThing>(Package, FName(TEXT("H")), RF_Public | RF_Standalone);
	UTestThing* Sub = NewObject<UTestThing>(Asset, FName(TEXT("Sub")));
	TWeakObjectPtr<UTestThing> WeakAsset(Asset);
	TWeakObjectPtr<UTestThing> WeakSub(Sub);
	TWeakObjectPtr<UPackage> WeakPackage(Package);
	{
		FTestHolder Holder;
		// Only the innermost object is held; the asset and the package survive through it,
		// although both are marked as garbage.
		Holder.Held.Add(Sub);
		Asset->MarkAsGarbage();
		Package->MarkAsGarbage();
		CollectGarbage();
		// The held object keeps the objects it lives in.
		EXPECT_NE(WeakSub.Get(true), nullptr);
		EXPECT_NE(WeakAsset.Get(true), nullptr);
		EXPECT_NE(WeakPackage.Get(true), nullptr);
		// Clearing the marks is enough to make the path work again, since the collection left the
		// chain of outers whole.
		Asset->ClearGarbage();
		Package->ClearGarbage();
		EXPECT_EQ(StaticFindObject(nullptr, nullptr, TEXT("/Game/Held/H.H:Sub")), Sub) << "brought back as undo would";
		// Marked again so that the next collection, after the holder has gone, is free to take
		// them.
		Asset->MarkAsGarbage();
		Package->MarkAsGarbage();
	}
	CollectGarbage();
	EXPECT_EQ(WeakAsset.Get(true), nullptr);
	// Sub was never marked itself and is freed because its outer is.
	EXPECT_EQ(WeakSub.Get(true), nullptr) << "what is inside a freed object goes with it";
	EXPECT_EQ(WeakPackage.Get(true), nullptr);
}

TEST_F(FObjectStoreTest, FreeingAnObjectClearsTheStoredReferencesToIt)
{
	UTestRecord* Record = NewRecord(TEXT("/Game/Refs/Holder"));
	UPackage* Other = CreatePackage(TEXT("/Game/Refs/Target"));
	UTestThing* Target = NewObject<UTestThing>(Other, FName(TEXT("Target")), RF_Public | RF_Standalone);
	// Target is stored in four places: two single members, an array that also has a null, and a
	// map value.
	Record->Other = Target;
	Record->Inner = Target;
	Record->Things = {Target, nullptr};
	Record->ThingsByName = {{TEXT("T"), Target}};
	// A member unrelated to Target, there to show that clearing references leaves the rest of the
	// record alone.
	Record->Nested.Name = TEXT("kept");

	const TArray<UObject*> Referencers = UE::CoreUObject::FindReferencers(Target);
	// The record is listed once, although it refers to the target four times.
	EXPECT_EQ(Referencers, TArray<UObject*>({Record}));

	Target->MarkAsGarbage();
	// The record's references do not save an object marked as garbage; they are set to null when
	// it is freed.
	CollectGarbage();
	EXPECT_EQ(Record->Other, nullptr);
	EXPECT_EQ(Record->Inner.Get(), nullptr);
	// The element stays in the array as null and is not removed.
	EXPECT_EQ(Record->Things[0].Get(), nullptr);
	EXPECT_EQ(Record->ThingsByName.FindRef(TEXT("T")).Get(), nullptr);
	EXPECT_EQ(Record->Nested.Name, TEXT("kept"));
}

TEST_F(FObjectStoreTest, DuplicatesCopyStoredMembersAndPointInsideAtTheCopies)
{
	UTestRecord* Source = NewRecord(TEXT("/Game/Dup/Source"));
	UPackage* Elsewhere = CreatePackage(TEXT("/Game/Dup/External"));
	UTestThing* External = NewObject<UTestThing>(Elsewhere, FName(TEXT("External")), RF_Public | RF_Standalone);
	// Inner lives inside the source and External does not, which decides whether the duplicate
	// gets a copy or keeps the reference.
	Source->Inner = NewObject<UTestThing>(Source, FName(TEXT("Inner")));
	// Differs from the initialiser 1, so the copy has to take the value and not just create a
	// fresh object.
	Source->Inner->Value = 42;
	Source->Other = External;
	Source->Str = TEXT("copied");
	Source->NotStored = TEXT("not copied");
	Source->GetPackage()->GetMetaData()->SetValue(Source, TEXT("Key"), TEXT("Value"));

	UPackage* Target = CreatePackage(TEXT("/Game/Dup/Copy"));
	// Members, the objects inside and the metadata are all expected to follow from this one call.
	UTestRecord* Copy = DuplicateObject(Source, Target, FName(TEXT("Copy")));
	ASSERT_NE(Copy, nullptr);
	EXPECT_EQ(Utf8(Copy->GetPathName()), "/Game/Dup/Copy.Copy");
	EXPECT_TRUE(Copy->HasAllFlags(RF_Public | RF_Standalone));
	EXPECT_EQ(Copy->Str, TEXT("copied"));
	// A member that is not stored has its default in the copy, not the source's text.
	EXPECT_EQ(Copy->NotStored, TEXT("default"));
	ASSERT_NE(Copy->Inner.Get(), nullptr);
	// A different object from the source's Inner, and by the next line one that lives inside the
	// copy.
	EXPECT_NE(Copy->Inner.Get(), Source->Inner.Get());
	EXPECT_EQ(Copy->Inner->GetOuter(), Copy);
	EXPECT_EQ(Copy->Inner->Value, 42);
	EXPECT_EQ(Copy->Other, External) << "references outside the copy stay";
	// Metadata is kept per package, so the entry has to be added to the target's own.
	EXPECT_EQ(Utf8(Target->GetMetaData()->GetValue(Copy, TEXT("Key"))), "Value");
	EXPECT_TRUE(Target->IsDirty());
}

TEST_F(FObjectStoreTest, ObjectsWithAnOuterComeInTheOrderTheWalkMeetsThem)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Walk/Order"));
	// The creation order decides the results below: A before B, and A1 before A2.
	UTestThing* A = NewObject<UTestThing>(Package, FName(TEXT("A")));
	UTestThing* B = NewObject<UTestThing>(Package, FName(TEXT("B")), RF_Transient);
	UTestThing* A1 = NewObject<UTestThing>(A, FName(TEXT("A1")));
	UTestThing* A2 = NewObject<UTestThing>(A, FName(TEXT("A2")));
	UTestThing* B1 = NewObject<UTestThing>(B, FName(TEXT("B1")));
	struct FWalkCase
	{
		const char* What;
		bool bNested;
		// Objects with these flags are left out of the results, though the walk still goes into
		// them.
		EObjectFlags Excluded;
		TArray<UObject*> Expected;
	};
	// Traced for the nested walk: the package gives A and B, then B as the last outer met gives
	// B1, then A gives A1 and A2. Excluding transient objects drops B but keeps B1.
	const FWalkCase Cases[] = {
		{"direct inners in the order they were made", false, RF_NoFlags, {A, B}},
		{"nested: the last outer met is walked first", true, RF_NoFlags, {A, B, B1, A1, A2}},
		{"an excluded object is left out, not what is inside it", true, RF_Transient, {A, B1, A1, A2}},
		{"excluded among direct inners", false, RF_Transient, {A}},
	};
	for (const FWalkCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		// Starts with one element, so a function that emptied the array first would fail the
		// comparison.
		TArray<UObject*> Found{Package};
		GetObjectsWithOuter(Package, Found, Case.bNested, Case.Excluded);
		TArray<UObject*> Expected{Package};
		Expected.Append(Case.Expected);
		EXPECT_EQ(Found, Expected) << "results are added after what the array held";
		// Starts the same way so that both walks can be compared with one expected list.
		TArray<UObject*> Visited{Package};
		ForEachObjectWithOuter(Package, [&](UObject* Object) { Visited.Add(Object); }, Case.bNested, Case.Excluded);
		EXPECT_EQ(Visited, Expected) << "the walk without the list meets the same objects in the same order";
	}
	TArray<UObject*> None;
	GetObjectsWithOuter(B1, None, true);
	EXPECT_TRUE(None.IsEmpty());
	int32 Visits = 0;
	// An object with nothing inside it and a null outer both lead to no visits.
	ForEachObjectWithOuter(B1, [&](UObject*) { ++Visits; }, false);
	ForEachObjectWithOuter(nullptr, [&](UObject*) { ++Visits; });
	EXPECT_EQ(Visits, 0);
}
