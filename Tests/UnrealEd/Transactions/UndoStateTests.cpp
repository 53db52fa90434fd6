// What an undo step keeps of an object: every kind of stored member comes back exactly, members
// changed outside the history are put back too, and references follow their objects, by path once
// an object has left memory.
#include "EditorTestSupport.h"

#include "Dom/JsonObject.h"
#include "Editor/TransBuffer.h"
#include "ScopedTransaction.h"
#include "Serialization/BulkData.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"
#include "Testing/LogCapture.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"
#include "UObject/PropertyRecord.h"
#include "UObject/PropertyTable.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UObjectGlobals.h"

// Spiky lies beyond the range of a signed byte and leaves a gap after Square, so neither a sign
// error nor storing the position in the list would go unnoticed.
enum class EUndoTestShape : uint8
{
	Round,
	Square,
	Spiky = 200,
};
DECLARE_ENUM(EUndoTestShape, )

USTRUCT()
struct FUndoTestEntry
{
	GENERATED_BODY()
	DECLARE_STRUCT(FUndoTestEntry)

	FString Label;
	// Lists and maps inside a struct. As the record also has an array of these entries, containers
	// are stored within containers.
	TArray<int32> Steps;
	TMap<FName, int32> Scores;
};

/** A referenced object. */
UCLASS()
class UUndoTestThing : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UUndoTestThing, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEdTests"), )

public:
	explicit UUndoTestThing(const FObjectInitializer& Initializer) : UObject(Initializer) {}
	int32 Value = 0;
};

/** Every kind of stored member. */
UCLASS()
class UUndoTestRecord : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UUndoTestRecord, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/UnrealEdTests"), )

public:
	explicit UUndoTestRecord(const FObjectInitializer& Initializer) : UObject(Initializer) {}

	bool bFlag = false;
	int8 Small = 0;
	uint64 Large = 0;
	float Float = 0.f;
	double Double = 0.0;
	FString Str;
	FName Name;
	FText Text;
	EUndoTestShape Shape = EUndoTestShape::Round;
	FVector Location = FVector::ZeroVector;
	FTransform Transform;
	FUndoTestEntry Entry;
	TArray<int32> Ints;
	TArray<FVector> Points;
	TArray<FString> Strings;
	TArray<FUndoTestEntry> Entries;
	TSet<FString> Words;
	TMap<FString, FVector> Places;
	TObjectPtr<UUndoTestThing> Thing;
	TArray<TObjectPtr<UUndoTestThing>> Things;
	TSoftObjectPtr<UUndoTestThing> SoftThing;
	FSoftObjectPath Path;
	FByteBulkData Blob;
	// Registered with CPF_Transient, unlike the other members, so it stays out of the stored state
	// and out of Picture's text.
	FString NotStored;
};

IMPLEMENT_ENUM(EUndoTestShape, TEXT("/Script/UnrealEdTests"),
	{EUndoTestShape::Round, TEXT("Round")},
	{EUndoTestShape::Square, TEXT("Square")},
	{EUndoTestShape::Spiky, TEXT("Spiky")})

IMPLEMENT_STRUCT(FUndoTestEntry, TEXT("/Script/UnrealEdTests"),
	Struct.Property(TEXT("Label"), &ThisStruct::Label);
	Struct.Property(TEXT("Steps"), &ThisStruct::Steps);
	Struct.Property(TEXT("Scores"), &ThisStruct::Scores);
)

IMPLEMENT_CLASS(UUndoTestThing,
	Class.Property(TEXT("Value"), &ThisClass::Value);
)

IMPLEMENT_CLASS(UUndoTestRecord,
	Class.Property(TEXT("bFlag"), &ThisClass::bFlag);
	Class.Property(TEXT("Small"), &ThisClass::Small);
	Class.Property(TEXT("Large"), &ThisClass::Large);
	Class.Property(TEXT("Float"), &ThisClass::Float);
	Class.Property(TEXT("Double"), &ThisClass::Double);
	Class.Property(TEXT("Str"), &ThisClass::Str);
	Class.Property(TEXT("Name"), &ThisClass::Name);
	Class.Property(TEXT("Text"), &ThisClass::Text);
	Class.Property(TEXT("Shape"), &ThisClass::Shape);
	Class.Property(TEXT("Location"), &ThisClass::Location);
	Class.Property(TEXT("Transform"), &ThisClass::Transform);
	Class.Property(TEXT("Entry"), &ThisClass::Entry);
	Class.Property(TEXT("Ints"), &ThisClass::Ints);
	Class.Property(TEXT("Points"), &ThisClass::Points);
	Class.Property(TEXT("Strings"), &ThisClass::Strings);
	Class.Property(TEXT("Entries"), &ThisClass::Entries);
	Class.Property(TEXT("Words"), &ThisClass::Words);
	Class.Property(TEXT("Places"), &ThisClass::Places);
	Class.Property(TEXT("Thing"), &ThisClass::Thing);
	Class.Property(TEXT("Things"), &ThisClass::Things);
	Class.Property(TEXT("SoftThing"), &ThisClass::SoftThing);
	Class.Property(TEXT("Path"), &ThisClass::Path);
	Class.Property(TEXT("Blob"), &ThisClass::Blob);
	Class.Property(TEXT("NotStored"), &ThisClass::NotStored, CPF_Transient);
)

namespace
{
	/** Every stored member as text: two records give the same text exactly when their stored members are the same. */
	std::string Picture(const UObject* Object)
	{
		// The writer holds the address of Text and fills it during Serialize, so Text has to be
		// declared first and read only afterwards.
		FString Text;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text);
		FJsonSerializer::Serialize(UE::CoreUObject::WriteObjectRecord(Object), Writer);
		return Utf8(Text);
	}

	UUndoTestThing* NewThing(UObject* Outer, const TCHAR* Name)
	{
		// RF_Transactional is the flag that lets Modify record an object in a transaction.
		return NewObject<UUndoTestThing>(Outer, FName(Name), RF_Transactional);
	}

	/** Away from the defaults in every member; Seed picks one of two such states. */
	void Fill(UUndoTestRecord& Record, int32 Seed, UUndoTestThing* Thing, UUndoTestThing* OtherThing)
	{
		// Meant for the seeds 1 and 2. The choices compare with 1, so any other seed takes the
		// second branch, while the numbers and texts go on following the seed.
		Record.bFlag = Seed == 1;
		Record.Small = (int8)(-3 * Seed);
		// Above the largest signed 64-bit number, with both halves filled: a detour through a
		// signed or a 32-bit type would change it.
		Record.Large = 0xFFFFFFFF00000000ull + (uint64)Seed;
		// Neither this nor the third below has an exact binary form, so rounding on the way
		// through the history could show.
		Record.Float = 0.1f * (float)Seed;
		Record.Double = -1.0 / 3.0 * Seed;
		Record.Str = FString::Printf(TEXT("Stuhl \u00fc %d"), Seed);
		Record.Name = FName(TEXT("Oak"), Seed + 1);
		Record.Text = FText::FromString(FString::Printf(TEXT("Chair %d"), Seed));
		Record.Shape = Seed == 1 ? EUndoTestShape::Spiky : EUndoTestShape::Square;
		Record.Location = FVector(1.5 * Seed, -2.0, 1e9 + Seed);
		Record.Transform = FTransform(FQuat(FVector::UpVector, 0.25 * Seed), FVector(Seed, 2, 3), FVector(1, 1, 2.0 * Seed));
		Record.Entry = FUndoTestEntry{FString::Printf(TEXT("entry %d"), Seed), {Seed, 2, 3}, {{FName(TEXT("a")), Seed}}};
		Record.Ints.Reset();
		// The two states have different lengths, 301 and 302, so undo must change the size of the
		// array and not only its values.
		for (int32 Index = 0; Index < 300 + Seed; ++Index) { Record.Ints.Add(Index * Seed); }
		Record.Points = {FVector(Seed, 0, 0), FVector(0, Seed, 0)};
		Record.Strings = {TEXT(""), FString::Printf(TEXT("%d"), Seed)};
		// One entry has steps but no scores and the other has scores but no steps, so an empty
		// container stands beside a filled one.
		Record.Entries = {FUndoTestEntry{TEXT("one"), {Seed}, {}}, FUndoTestEntry{TEXT("two"), {}, {{FName(TEXT("b")), 2 * Seed}}}};
		Record.Words = Seed == 1 ? TSet<FString>{TEXT("x"), TEXT("y")} : TSet<FString>{TEXT("z")};
		Record.Places = {{TEXT("here"), FVector(Seed, Seed, Seed)}, {TEXT("there"), FVector::ZeroVector}};
		Record.Thing = Seed == 1 ? Thing : OtherThing;
		// Seed 1 gives three items with a null in the middle, which must keep its place. Seed 2
		// gives a single item.
		Record.Things = Seed == 1 ? TArray<TObjectPtr<UUndoTestThing>>{Thing, nullptr, OtherThing} : TArray<TObjectPtr<UUndoTestThing>>{OtherThing};
		Record.SoftThing = TSoftObjectPtr<UUndoTestThing>(FSoftObjectPath(Seed == 1 ? Thing : OtherThing));
		Record.Path = FSoftObjectPath(FString::Printf(TEXT("/Game/Props/Chair%d.Chair%d"), Seed, Seed));
		TArray<uint8> Bytes;
		// Gives 64 bytes for seed 1 and 128 for seed 2. The values wrap within a byte: for seed 1,
		// index 36 gives 253 and index 37 gives 260 - 256 = 4.
		for (int32 Index = 0; Index < 64 * Seed; ++Index) { Bytes.Add((uint8)(Index * 7 + Seed)); }
		Record.Blob.SetBytes(MoveTemp(Bytes));
	}
}

using FUndoStateTest = FEditorTest;

TEST_F(FUndoStateTest, EveryKindOfMemberComesBackExactlyAndTransientOnesAreLeftAlone)
{
	UPackage* Package = CreatePackage(TEXT("/Temp/UndoState"));
	UUndoTestThing* Thing = NewThing(Package, TEXT("Thing"));
	UUndoTestThing* OtherThing = NewThing(Package, TEXT("OtherThing"));
	UUndoTestRecord* Record = NewObject<UUndoTestRecord>(Package, FName(TEXT("Record")), RF_Transactional);
	Fill(*Record, 1, Thing, OtherThing);
	const std::string Before = Picture(Record);
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Change every member")));
		Record->Modify();
		Fill(*Record, 2, Thing, OtherThing);
	}
	const std::string After = Picture(Record);
	// Without a difference between the two states, the comparisons in the loop would prove
	// nothing.
	ASSERT_NE(Before, After);

	for (int32 Round = 0; Round < 2; ++Round)
	{
		SCOPED_TRACE(Round);
		// Set outside any transaction just before the undo. Picture must still equal Before, which
		// also shows that its text leaves this member out.
		Record->NotStored = TEXT("kept");
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_EQ(Picture(Record), Before);
		EXPECT_EQ(Record->Thing.Get(), Thing);
		EXPECT_EQ(Record->Things, (TArray<TObjectPtr<UUndoTestThing>>{Thing, nullptr, OtherThing}));
		// The 300 + 1 items of the first fill, where the second one had 302.
		EXPECT_EQ(Record->Ints.Num(), 301);
		EXPECT_EQ(Utf8(Record->NotStored), "kept") << "transient members are not undone";
		// A collection between undo and redo, keeping no object for its flags. The redo must still
		// find OtherThing, which the restored record refers to from its list.
		CollectGarbage(RF_NoFlags);
		ASSERT_TRUE(GEditor->RedoTransaction());
		EXPECT_EQ(Picture(Record), After);
		EXPECT_EQ(Record->Thing.Get(), OtherThing);
	}
}

TEST_F(FUndoStateTest, UndoPutsBackMembersTheStepLeftAloneWhenTheyChangedOutsideTheHistory)
{
	UPackage* Package = CreatePackage(TEXT("/Temp/UndoState"));
	UUndoTestRecord* Record = NewObject<UUndoTestRecord>(Package, FName(TEXT("Record")), RF_Transactional);
	Record->Str = TEXT("before");
	Record->Location = FVector(1, 2, 3);
	{
		FScopedTransaction Transaction(FText::FromString(TEXT("Move")));
		// Stores the whole record and not just the location about to change: "before" and the
		// empty Ints go into the step along with it.
		Record->Modify();
		Record->Location = FVector(4, 5, 6);
	}
	// Not through a transaction: the step's stored state still says "before".
	Record->Str = TEXT("outside");
	Record->Ints = {1, 2, 3};
	// Puts the stored state back as a whole and keeps the present one in its place, with "outside"
	// and the three numbers in it.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Record->Location, FVector(1, 2, 3));
	EXPECT_EQ(Utf8(Record->Str), "before");
	// The array was empty when Modify ran, so the undo empties it although the step itself never
	// touched it.
	EXPECT_TRUE(Record->Ints.IsEmpty());
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(Record->Location, FVector(4, 5, 6));
	EXPECT_EQ(Utf8(Record->Str), "outside") << "redo gives the state the undo took away";
	EXPECT_EQ(Record->Ints, TArray<int32>({1, 2, 3}));
}

TEST_F(FUndoStateTest, AReferencedObjectThatLeftMemoryIsFoundAgainByItsPathOrReadAsNone)
{
	struct FCase
	{
		const char* Name;
		/** Whether an object of the same path is made after the first one was freed. */
		bool bMadeAgain;
	};
	const TArray<FCase> Cases = {{"made again under the same path", true}, {"gone for good", false}};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UPackage* Package = CreatePackage(TEXT("/Temp/UndoState"));
		UUndoTestRecord* Record = NewObject<UUndoTestRecord>(Package, FName(TEXT("Record")), RF_Transactional);
		UUndoTestThing* Thing = NewThing(Package, TEXT("Thing"));
		Record->Thing = Thing;
		// The same object is referred to twice, from a single member and from a list, which is
		// what makes two warnings when it cannot be found.
		Record->Things = {Thing};
		{
			FScopedTransaction Transaction(FText::FromString(TEXT("Clear")));
			Record->Modify();
			// Both references are cleared within the step, so the stored state is the only place
			// that still names the object.
			Record->Thing = nullptr;
			Record->Things.Reset();
		}
		// Deleted outside the history and freed: the step keeps no hold on what its members refer to.
		const FWeakObjectPtr Weak(Thing);
		// Marked after the step has closed, so the history holds nothing that could bring the
		// object back by itself.
		Thing->MarkAsGarbage();
		CollectGarbage(RF_NoFlags);
		// The argument makes objects that are merely marked as garbage count as valid, so false
		// means that the memory is gone and not just that the mark is set.
		ASSERT_FALSE(Weak.IsValid(true)) << "the object left memory";
		// Null in the second case, so the comparisons after the undo serve both: the reference
		// leads to the new object or to none.
		UUndoTestThing* Again = Case.bMadeAgain ? NewThing(Package, TEXT("Thing")) : nullptr;

		// Created after the collection, so the count covers the undo and not the preparation.
		FLogCapture Log;
		ASSERT_TRUE(GEditor->UndoTransaction());
		EXPECT_EQ(Record->Thing.Get(), Again);
		// The list keeps its one item even when the object is gone; the item then reads as null.
		// The check is fatal because the next line reads index 0.
		ASSERT_EQ(Record->Things.Num(), 1);
		EXPECT_EQ(Record->Things[0].Get(), Again);
		// The count goes by reference and not by path: one warning for Thing and one for the item
		// in Things, although both name the same object.
		EXPECT_EQ(Log.Count(ELogVerbosity::Warning), Case.bMadeAgain ? 0 : 2);
		if (!Case.bMadeAgain) { EXPECT_TRUE(Log.Contains(TEXT("/Temp/UndoState.Thing"))) << "the warning names the path"; }
		// Drops the step and then the package, so the next case makes Record and Thing anew under
		// the same paths.
		GEditor->Trans->Reset(FText::FromString(TEXT("next case")));
		UE::Testing::UnloadPackages();
	}
}
