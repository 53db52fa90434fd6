// The bytes an undo step keeps for an object, spelled out member by member: each member is its
// size (four bytes) and its value, and the paths of referenced objects are kept once each, in the
// order they were first met. Pinned as written, as the undo takes them over and as the redo does.
#include "EditorTestSupport.h"

#include "Editor/Transaction.h"
#include "Editor/TransBuffer.h"
#include "ScopedTransaction.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "Testing/TransactionTesting.h"
#include "UObject/Package.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectGlobals.h"

#include <cmath>
#include <cstring>

/** A referenced object. */
UCLASS()
class UStoredStateThing : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UStoredStateThing, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEdTests"), )

public:
	explicit UStoredStateThing(const FObjectInitializer& Initializer) : UObject(Initializer) {}
};

/** Members of the kinds an actor's record is made of: flags, numbers, text, names, references, places and lists of them. */
UCLASS()
class UStoredStateRecord : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UStoredStateRecord, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEdTests"), )

public:
	explicit UStoredStateRecord(const FObjectInitializer& Initializer) : UObject(Initializer) {}

	bool bFlag = false;
	int32 Count = 0;
	uint8 Small = 0;
	int64 Big = 0;
	float Ratio = 0.0f;
	double Precise = 0.0;
	FString Label;
	FName Tag;
	TObjectPtr<UStoredStateThing> First;
	TObjectPtr<UStoredStateThing> Second;
	TArray<int32> Values;
	TArray<TObjectPtr<UStoredStateThing>> Things;
	FVector Location = FVector::ZeroVector;
	FTransform Transform;
	TArray<FVector> Points;
};

IMPLEMENT_CLASS(UStoredStateThing, )

IMPLEMENT_CLASS(UStoredStateRecord,
	Class.Property(TEXT("bFlag"), &ThisClass::bFlag);
	Class.Property(TEXT("Count"), &ThisClass::Count);
	Class.Property(TEXT("Small"), &ThisClass::Small);
	Class.Property(TEXT("Big"), &ThisClass::Big);
	Class.Property(TEXT("Ratio"), &ThisClass::Ratio);
	Class.Property(TEXT("Precise"), &ThisClass::Precise);
	Class.Property(TEXT("Label"), &ThisClass::Label);
	Class.Property(TEXT("Tag"), &ThisClass::Tag);
	Class.Property(TEXT("First"), &ThisClass::First);
	Class.Property(TEXT("Second"), &ThisClass::Second);
	Class.Property(TEXT("Values"), &ThisClass::Values);
	Class.Property(TEXT("Things"), &ThisClass::Things);
	Class.Property(TEXT("Location"), &ThisClass::Location);
	Class.Property(TEXT("Transform"), &ThisClass::Transform);
	Class.Property(TEXT("Points"), &ThisClass::Points);
)

namespace
{
	/** The stored form, written out here by hand. */
	struct FExpectedState
	{
		TArray<uint8> Bytes;
		TArray<FString> Paths;
		// Holds the objects whose paths are already in Paths, entry for entry, so that a second
		// reference to one adds no second path.
		TArray<const UObject*> Referenced;

		void Raw(const void* Data, size_t Size) { Bytes.Append(static_cast<const uint8*>(Data), (int32)Size); }
		template <typename T>
		void Value(const T& Value) { Raw(&Value, sizeof(T)); }
		// Each reference puts a weak pointer into the bytes, null ones too, while a path is added
		// only for an object not met before. A list of A, B, null, A therefore gives four weak
		// pointers and two paths, A's and then B's.
		void Reference(const UObject* Object)
		{
			Value(FWeakObjectPtr(Object));
			if (Object && !Referenced.Contains(Object)) { Referenced.Add(Object); Paths.Add(Object->GetPathName()); }
		}
		/** One member: its size, then what Write puts down. */
		template <typename WriteType>
		void Member(WriteType&& Write)
		{
			// The size is not known until Write has run, so its place is kept with a zero and
			// filled in afterwards. For an int32 at the start of the buffer, SizeAt is 0, the
			// buffer grows to 8 bytes, and 8 - 0 - 4 gives the size 4.
			const int32 SizeAt = Bytes.Num();
			Value<uint32>(0);
			Write();
			const uint32 Size = (uint32)(Bytes.Num() - SizeAt - 4);
			// The place is found again from its offset, because the appends in Write may have
			// moved the buffer. A pointer taken before Write could be stale here.
			std::memcpy(Bytes.GetData() + SizeAt, &Size, sizeof(Size));
		}
	};

	// The members must stand here in the order in which IMPLEMENT_CLASS registers them, and a
	// property added there needs its entry at the same position here. The result is a copy of the
	// values, so it stays as it was when the record changes later.
	FExpectedState Expected(const UStoredStateRecord& Record)
	{
		FExpectedState State;
		State.Member([&] { State.Value<uint8>(Record.bFlag ? 1 : 0); });
		State.Member([&] { State.Value(Record.Count); });
		State.Member([&] { State.Value(Record.Small); });
		State.Member([&] { State.Value(Record.Big); });
		State.Member([&] { State.Value(Record.Ratio); });
		State.Member([&] { State.Value(Record.Precise); });
		// Text is its length in characters and then the characters without a terminator. An empty
		// label is thus a member of size 4, holding just the zero length.
		State.Member([&] { State.Value<int32>(Record.Label.Len()); State.Raw(*Record.Label, Record.Label.Len() * sizeof(TCHAR)); });
		// The name goes in as the bytes it has in memory, so the expectation holds only within the
		// running process and not as a fixed byte table.
		State.Member([&] { State.Value(Record.Tag); });
		State.Member([&] { State.Reference(Record.First.Get()); });
		State.Member([&] { State.Reference(Record.Second.Get()); });
		// Numbers laid out one after the other are one block (from two of them on).
		State.Member([&] {
			// After the count comes one byte telling whether the values form a block. Three values
			// give 4 + 1 + 12 = 17 bytes with the byte at 1; a single value gives 4 + 1 + 4 = 9
			// bytes with it at 0.
			State.Value<int32>(Record.Values.Num());
			State.Value<uint8>(Record.Values.Num() >= 2 ? 1 : 0);
			if (Record.Values.Num() >= 2) { State.Raw(Record.Values.GetData(), Record.Values.Num() * sizeof(int32)); }
			else { for (int32 Value : Record.Values) { State.Value(Value); } }
		});
		State.Member([&] {
			State.Value<int32>(Record.Things.Num());
			// The block byte stays 0 however long the list is, since references are written one at
			// a time and each may add a path.
			State.Value<uint8>(0);
			for (const TObjectPtr<UStoredStateThing>& Thing : Record.Things) { State.Reference(Thing.Get()); }
		});
		// A struct is its members in the order of its table.
		auto Vector = [&State](const FVector& Value) { State.Value(Value.X); State.Value(Value.Y); State.Value(Value.Z); };
		State.Member([&] { Vector(Record.Location); });
		State.Member([&] {
			// The order is rotation, translation, scale, and the rotation is written X, Y, Z, W.
			// Swapping any of them keeps the size right and fails only in the byte comparison.
			const FQuat Rotation = Record.Transform.GetRotation();
			State.Value(Rotation.X);
			State.Value(Rotation.Y);
			State.Value(Rotation.Z);
			State.Value(Rotation.W);
			Vector(Record.Transform.GetTranslation());
			Vector(Record.Transform.GetScale3D());
		});
		State.Member([&] {
			State.Value<int32>(Record.Points.Num());
			// The block byte follows the same limit of two as for plain numbers. The points are
			// written part by part in either case, so only this byte tells the two forms apart.
			State.Value<uint8>(Record.Points.Num() >= 2 ? 1 : 0);
			for (const FVector& Point : Record.Points) { Vector(Point); }
		});
		return State;
	}

	// The sizes of one filled record. The values themselves come from the seed given to Fill, so
	// the same sizes can be filled twice with different contents.
	struct FFill
	{
		const char* Name;
		int32 LabelChars;
		int32 ValueCount;
		/** How many different things the list refers to, each twice and with a gap between. */
		int32 ThingCount;
		bool bReferences;
	};

	// Puts a value that depends on Seed into nearly every member, so two fills of one record can
	// be told apart. Second is the exception: it refers to Things[0] for every seed. Things must
	// not be empty when references or a ThingCount above 0 are asked for, because its length is
	// the divisor of the index.
	void Fill(UStoredStateRecord& Record, const FFill& Fill, const TArray<UStoredStateThing*>& Things, int32 Seed)
	{
		Record.bFlag = Seed % 2 == 1;
		Record.Count = 1000 * Seed + Fill.ValueCount;
		// Wraps to stay within a byte: seed 1 gives 201, seed 56 gives 256 and so 0. Different
		// seeds can therefore share this value.
		Record.Small = uint8(200 + Seed);
		// Needs more than 32 bits for any seed but 0, and is negative, so a member cut to its
		// lower half would show.
		Record.Big = -(int64(1) << 40) * Seed;
		Record.Ratio = 0.5f * Seed;
		Record.Precise = 1.0 / (3.0 + Seed);
		Record.Label.Reset();
		for (int32 Index = 0; Index < Fill.LabelChars; ++Index) { Record.Label.AppendChar(TCHAR(u'a' + (Index + Seed) % 26)); }
		Record.Tag = FName(TEXT("Tag"), Seed + 1);
		Record.First = Fill.bReferences ? Things[Seed % Things.Num()] : nullptr;
		Record.Second = Fill.bReferences ? Things[0] : nullptr;
		Record.Values.Reset();
		for (int32 Index = 0; Index < Fill.ValueCount; ++Index) { Record.Values.Add(Index * 7 + Seed); }
		Record.Location = FVector(1.5 * Seed, -2.25, 1e9 + Seed);
		Record.Transform = FTransform(FQuat(FVector::UpVector, 0.25 * Seed), FVector(Seed, 2, 3), FVector(1, 1, 2.0 * Seed));
		Record.Points.Reset();
		// At most 50 points are made, so the case with 20000 values does not make as many vectors.
		for (int32 Index = 0; Index < FMath::Min(Fill.ValueCount, 50); ++Index) { Record.Points.Add(FVector(Index, -Index * Seed, 0.5)); }
		Record.Things.Reset();
		// Two rounds, each closed by a null, give repeated and empty references. With a ThingCount
		// of 2, Seed 1 and enough things the list is Things[1], Things[2], null, Things[1],
		// Things[2], null. With a ThingCount of 0 it still holds two nulls.
		for (int32 Round = 0; Round < 2; ++Round)
		{
			for (int32 Index = 0; Index < Fill.ThingCount; ++Index) { Record.Things.Add(Things[(Index + Seed) % Things.Num()]); }
			Record.Things.Add(nullptr);
		}
	}

	void ExpectStored(const FTransaction& Step, const UStoredStateRecord& Record, const FExpectedState& State)
	{
		const TArray<uint8> Bytes = UE::Testing::GetStoredStateBytes(Step, &Record);
		// A different length ends the helper here, so the failure shows the two sizes. The same
		// check on the paths below also keeps the loop from reading past the end of the shorter
		// list.
		ASSERT_EQ(Bytes.Num(), State.Bytes.Num());
		EXPECT_TRUE(Bytes == State.Bytes) << "the bytes are those of the members, in their order";
		const TArray<FString> Paths = UE::Testing::GetStoredStatePaths(Step, &Record);
		ASSERT_EQ(Paths.Num(), State.Paths.Num());
		for (int32 Index = 0; Index < Paths.Num(); ++Index) { EXPECT_EQ(Utf8(Paths[Index]), Utf8(State.Paths[Index])) << Index; }
	}
}

using FStoredStateTest = FEditorTest;

TEST_F(FStoredStateTest, AStepKeepsEachMemberAsItsSizeAndValueAndEachReferencedPathOnce)
{
	// The counts sit on either side of the limits in the stored form: 0, 1 and 3 values around the
	// block limit of two, and 20000 values, which are 80000 bytes. The last case refers to 40
	// different things through the list alone.
	const TArray<FFill> Fills = {
		{"small values", 5, 3, 2, true},
		{"nothing referenced and empty lists", 0, 0, 0, false},
		{"one value is no block", 1, 1, 1, true},
		{"values far past the first buffer", 5000, 20000, 3, true},
		{"many different things referenced", 40, 10, 40, true},
	};
	for (const FFill& Case : Fills)
	{
		SCOPED_TRACE(Case.Name);
		UPackage* Package = CreatePackage(TEXT("/Temp/StoredState"));
		TArray<UStoredStateThing*> Things;
		// One more than the largest ThingCount, so that case has 40 different things in its list,
		// and seed 2 runs past the end and wraps to Things[0].
		for (int32 Index = 0; Index < 41; ++Index) { Things.Add(NewObject<UStoredStateThing>(Package, FName(TEXT("Thing"), Index + 1), RF_Transactional)); }
		UStoredStateRecord* Record = NewObject<UStoredStateRecord>(Package, FName(TEXT("Record")), RF_Transactional);
		Fill(*Record, Case, Things, 1);
		// Worked out before the second Fill, which overwrites the same record; afterwards the old
		// values exist only here and in the step.
		const FExpectedState Before = Expected(*Record);
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Change")));
			// Must come before Fill: the step keeps the members as they are at this call.
			Record->Modify();
			Fill(*Record, Case, Things, 2);
		}
		const FExpectedState After = Expected(*Record);
		// Holds in later cases too only because the history is reset at the end of each one; index
		// 0 is then this case's step.
		ASSERT_EQ(GEditor->Trans->GetQueueLength(), 1);
		const FTransaction& Step = *GEditor->Trans->GetTransaction(0);
		{
			SCOPED_TRACE("as written");
			ExpectStored(Step, *Record, Before);
		}
		// The undo keeps the state it takes away, the redo the one it takes away in turn; the paths
		// stay those kept before, with those of objects referenced only since added after them.
		TArray<FString> Paths = Before.Paths;
		// For the small case the paths before are those of Things[1], Things[0], Things[2]. The
		// second fill refers to Things[2], Things[0], Things[3], so only Things[3] is new and goes
		// to the end.
		for (const FString& Path : After.Paths) { if (!Paths.Contains(Path)) { Paths.Add(Path); } }
		ASSERT_TRUE(GEditor->UndoTransaction());
		{
			SCOPED_TRACE("after the undo");
			FExpectedState Undone = After;
			Undone.Paths = Paths;
			ExpectStored(Step, *Record, Undone);
		}
		ASSERT_TRUE(GEditor->RedoTransaction());
		{
			SCOPED_TRACE("after the redo");
			FExpectedState Redone = Before;
			Redone.Paths = Paths;
			ExpectStored(Step, *Record, Redone);
		}
		// The history is emptied before the packages are unloaded, so the next case starts with no
		// step and can make its objects again under the same names.
		GEditor->Trans->Reset(FText::FromString(TEXT("next case")));
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FStoredStateTest, AStepOfManyObjectsKeepsEachOnesStateWithItAndPutsEachBack)
{
	// Enough objects for the step's records to run through many blocks of theirs.
	UPackage* Package = CreatePackage(TEXT("/Temp/StoredState"));
	TArray<UStoredStateThing*> Things = {NewObject<UStoredStateThing>(Package, FName(TEXT("Thing")), RF_Transactional)};
	// With a single thing every index comes out as 0, so the references are alike in all records
	// and the seed makes the difference between them.
	const FFill Many{"many", 3, 4, 1, true};
	TArray<UStoredStateRecord*> Records;
	TArray<FExpectedState> Before;
	for (int32 Index = 0; Index < 300; ++Index)
	{
		UStoredStateRecord* Record = NewObject<UStoredStateRecord>(Package, FName(TEXT("Record"), Index + 1), RF_Transactional);
		// The index is the seed, so each record has a Count of its own: 4, 1004, 2004 and so on. A
		// state stored with the wrong object would differ in its bytes.
		Fill(*Record, Many, Things, Index);
		Records.Add(Record);
		Before.Add(Expected(*Record));
	}
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Change many")));
		for (int32 Index = 0; Index < Records.Num(); ++Index)
		{
			Records[Index]->Modify();
			Fill(*Records[Index], Many, Things, Index + 1000);
		}
	}
	const FTransaction& Step = *GEditor->Trans->GetTransaction(0);
	ASSERT_EQ(Step.GetRecordCount(), Records.Num());
	for (int32 Index = 0; Index < Records.Num(); ++Index)
	{
		SCOPED_TRACE(Index);
		// An ASSERT inside the helper leaves only the helper. This wrapper ends the test as well,
		// instead of repeating the failure for the remaining records.
		ASSERT_NO_FATAL_FAILURE(ExpectStored(Step, *Records[Index], Before[Index]));
	}
	ASSERT_TRUE(GEditor->UndoTransaction());
	for (int32 Index = 0; Index < Records.Num(); ++Index)
	{
		// Record 7, for example, must be back at 7004, and after the redo below at 1007004. The
		// added 1000 keeps the second set of seeds clear of the first.
		EXPECT_EQ(Records[Index]->Count, 1000 * Index + Many.ValueCount) << Index;
		EXPECT_EQ(Records[Index]->Tag, FName(TEXT("Tag"), Index + 1)) << Index;
	}
	ASSERT_TRUE(GEditor->RedoTransaction());
	for (int32 Index = 0; Index < Records.Num(); ++Index) { EXPECT_EQ(Records[Index]->Count, 1000 * (Index + 1000) + Many.ValueCount) << Index; }
}

TEST_F(FStoredStateTest, AMemberChangedAloneIsTheOneTheUndoAndTheRedoPutBack)
{
	// Each case changes one member only: the others are held against their stored values and
	// found the same, and the one changed is found to differ, whatever its kind and size.
	const struct
	{
		const char* Name;
		// A plain function pointer, so the lambdas in the table can capture nothing and reach only
		// the record they are given.
		void (*Change)(UStoredStateRecord&);
	} Cases[] = {
		{"a flag", [](UStoredStateRecord& Record) { Record.bFlag = !Record.bFlag; }},
		{"a number", [](UStoredStateRecord& Record) { Record.Count += 1; }},
		{"a byte", [](UStoredStateRecord& Record) { Record.Small = uint8(Record.Small + 1); }},
		{"the last byte of a large number", [](UStoredStateRecord& Record) { Record.Big ^= int64(1) << 56; }},
		{"a float", [](UStoredStateRecord& Record) { Record.Ratio = -Record.Ratio - 1.0f; }},
		{"a double's lowest bit", [](UStoredStateRecord& Record) { Record.Precise = std::nextafter(Record.Precise, 2.0); }},
		{"a name's number", [](UStoredStateRecord& Record) { Record.Tag = FName(TEXT("Tag"), Record.Tag.GetNumber() + 7); }},
		{"a vector's last part", [](UStoredStateRecord& Record) { Record.Location.Z += 1.0; }},
		{"a transform's scale", [](UStoredStateRecord& Record) { Record.Transform.SetScale3D(FVector(3, 3, 3)); }},
		{"a text", [](UStoredStateRecord& Record) { Record.Label += TEXT("!"); }},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UPackage* Package = CreatePackage(TEXT("/Temp/StoredState"));
		TArray<UStoredStateThing*> Things = {NewObject<UStoredStateThing>(Package, FName(TEXT("Thing")), RF_Transactional)};
		UStoredStateRecord* Record = NewObject<UStoredStateRecord>(Package, FName(TEXT("Record")), RF_Transactional);
		Fill(*Record, {"small", 4, 3, 1, true}, Things, 3);
		const FExpectedState Before = Expected(*Record);
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Change one")));
			Record->Modify();
			Case.Change(*Record);
		}
		const FExpectedState After = Expected(*Record);
		// Makes sure the case really changed a stored value. If the bytes were equal, every check
		// that follows would pass without showing anything.
		ASSERT_FALSE(Before.Bytes == After.Bytes);
		const FTransaction& Step = *GEditor->Trans->GetTransaction(0);
		ASSERT_NO_FATAL_FAILURE(ExpectStored(Step, *Record, Before));
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_TRUE(Expected(*Record).Bytes == Before.Bytes) << "the member is back as it was";
		// The undo leaves the state it took away in the step. The paths need no merging here, as
		// no case changes a reference and both states have the same list.
		ASSERT_NO_FATAL_FAILURE(ExpectStored(Step, *Record, After));
		ASSERT_TRUE(GEditor->RedoTransaction());
		EXPECT_TRUE(Expected(*Record).Bytes == After.Bytes) << "and changed again";
		ASSERT_NO_FATAL_FAILURE(ExpectStored(Step, *Record, Before));
		GEditor->Trans->Reset(FText::FromString(TEXT("next case")));
		UE::Testing::UnloadPackages();
	}
}
