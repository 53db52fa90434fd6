#include "Editor/TransactionObjectState.h"

#include <atomic>
#include <cstring>
#include <type_traits>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "EditorLog.h"
#include "Engine/Level.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "Serialization/BulkData.h"
#include "Serialization/JsonSerializer.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/ObjectRedirector.h"
#include "UObject/PropertyRecord.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UnrealType.h"

// Internal to this file: what runs for every member of every object is called directly, not
// through the library's symbol table, and can be inlined.
namespace UE::Editor::Private::TransactionState
{
namespace
{
	static_assert(std::is_trivially_copyable_v<FName> && std::is_trivially_copyable_v<FWeakObjectPtr>, "kept as their bytes");

	/** How a value is kept; decided once per property, so writing and reading need no type tests. */
	enum class EKind : uint8
	{
		Bool,
		Raw,
		Integer,
		FloatingPoint,
		Enum,
		String,
		Name,
		Text,
		Object,
		SoftObject,
		Bulk,
		Fields,
		Exported,
		Array,
		Set,
		Map,
		Json,
	};

	struct FStructPlan;

	struct FPlan
	{
		const FProperty* Property = nullptr;
		EKind Kind = EKind::Exported;
		/** Raw: the value's bytes; Array: the bytes of an element made of numbers only (0 when it is not). */
		int32 Size = 0;
		const FStructPlan* Fields = nullptr;
		/** An array's or set's element; a map's key and value. */
		TArray<FPlan> Children;
	};

	struct FStructPlan
	{
		TArray<FPlan> Members;
		/** The bytes of a value made of numbers only, laid out with nothing else; 0 otherwise. */
		int32 PlainBytes = 0;
		/** Whether such a value's members lie one after the other in their order (1), not (0), or not yet known (-1). */
		mutable std::atomic<int8> InOrder{-1};
	};

	const FStructPlan& FindOrMakePlan(const UStruct* Struct);

	int32 NumberBytes(const FString& Type)
	{
		if (Type == TEXT("int8") || Type == TEXT("uint8")) { return 1; }
		if (Type == TEXT("int16") || Type == TEXT("uint16")) { return 2; }
		if (Type == TEXT("int32") || Type == TEXT("uint32") || Type == TEXT("float")) { return 4; }
		if (Type == TEXT("int64") || Type == TEXT("uint64") || Type == TEXT("double")) { return 8; }
		return 0;
	}

	int32 PlainBytesOf(const FPlan& Plan)
	{
		if (Plan.Kind == EKind::Raw) { return Plan.Size; }
		return Plan.Kind == EKind::Fields ? Plan.Fields->PlainBytes : 0;
	}

	FPlan MakePlan(const FProperty* Property)
	{
		FPlan Plan;
		Plan.Property = Property;
		if (dynamic_cast<const FBulkDataProperty*>(Property)) { Plan.Kind = EKind::Bulk; }
		else if (dynamic_cast<const UE::CoreUObject::IRecordJsonValue*>(Property)) { Plan.Kind = EKind::Json; }
		else if (dynamic_cast<const FBoolProperty*>(Property)) { Plan.Kind = EKind::Bool; }
		else if (const FNumericProperty* Number = dynamic_cast<const FNumericProperty*>(Property))
		{
			Plan.Size = NumberBytes(Property->GetCPPType());
			Plan.Kind = Plan.Size > 0 ? EKind::Raw : Number->IsFloatingPoint() ? EKind::FloatingPoint : EKind::Integer;
		}
		else if (dynamic_cast<const FStrProperty*>(Property)) { Plan.Kind = EKind::String; }
		else if (dynamic_cast<const FNameProperty*>(Property)) { Plan.Kind = EKind::Name; }
		else if (dynamic_cast<const FTextProperty*>(Property)) { Plan.Kind = EKind::Text; }
		else if (dynamic_cast<const FEnumProperty*>(Property)) { Plan.Kind = EKind::Enum; }
		else if (dynamic_cast<const FObjectProperty*>(Property)) { Plan.Kind = EKind::Object; }
		else if (dynamic_cast<const FSoftObjectProperty*>(Property)) { Plan.Kind = EKind::SoftObject; }
		else if (const FStructProperty* Struct = dynamic_cast<const FStructProperty*>(Property))
		{
			// Types with a text form of their own (paths) keep it; the others are their fields.
			if (!Struct->GetStruct()->GetCppStructOps().HasTextItems())
			{
				Plan.Kind = EKind::Fields;
				Plan.Fields = &FindOrMakePlan(Struct->GetStruct());
			}
		}
		else if (const FArrayProperty* Array = dynamic_cast<const FArrayProperty*>(Property))
		{
			Plan.Kind = EKind::Array;
			Plan.Children.Add(MakePlan(Array->Inner));
			Plan.Size = PlainBytesOf(Plan.Children[0]);
		}
		else if (const FSetProperty* Set = dynamic_cast<const FSetProperty*>(Property))
		{
			Plan.Kind = EKind::Set;
			Plan.Children.Add(MakePlan(Set->ElementProp));
		}
		else if (const FMapProperty* Map = dynamic_cast<const FMapProperty*>(Property))
		{
			Plan.Kind = EKind::Map;
			Plan.Children.Add(MakePlan(Map->KeyProp));
			Plan.Children.Add(MakePlan(Map->ValueProp));
		}
		return Plan;
	}

	/** One plan per class or struct, made on first use and kept: the tables never change. */
	const FStructPlan& FindOrMakePlan(const UStruct* Struct)
	{
		static FCriticalSection Lock;
		static TMap<const UStruct*, TUniquePtr<FStructPlan>> Plans;
		FScopeLock Guard(&Lock);
		if (const TUniquePtr<FStructPlan>* Found = Plans.Find(Struct)) { return **Found; }
		// Entered before its members are planned, so a struct that holds an array of itself finds it.
		FStructPlan& Plan = *Plans.Add(Struct, MakeUnique<FStructPlan>());
		bool bPlain = true;
		int32 PlainBytes = 0;
		for (const FProperty* Property : Struct->GetProperties())
		{
			if (Property->HasAnyPropertyFlags(CPF_Transient)) { continue; }
			FPlan& Member = Plan.Members.Add_GetRef(MakePlan(Property));
			const int32 Bytes = PlainBytesOf(Member);
			bPlain = bPlain && Bytes > 0;
			PlainBytes += Bytes;
		}
		const UScriptStruct* Script = Cast<UScriptStruct>(Struct);
		if (bPlain && Script && !Script->GetCppStructOps().HasBulkRecord() && !Plan.Members.IsEmpty()) { Plan.PlainBytes = PlainBytes; }
		return Plan;
	}

	/**
	 * The plans this thread asked for last: a step's objects are mostly of a few classes (an
	 * actor's and its components'), asked for in turn, so most need neither the lock nor the map.
	 */
	struct FRecentPlans
	{
		static constexpr int32 Num = 4;
		const UStruct* Structs[Num] = {};
		const FStructPlan* Plans[Num] = {};
		int32 Next = 0;
	};
	thread_local FRecentPlans RecentPlans;

	const FStructPlan& PlanOf(const UStruct* Struct)
	{
		FRecentPlans& Recent = RecentPlans;
		for (int32 Index = 0; Index < FRecentPlans::Num; ++Index)
		{
			if (Recent.Structs[Index] == Struct) { return *Recent.Plans[Index]; }
		}
		const FStructPlan& Plan = FindOrMakePlan(Struct);
		Recent.Structs[Recent.Next] = Struct;
		Recent.Plans[Recent.Next] = &Plan;
		Recent.Next = (Recent.Next + 1) % FRecentPlans::Num;
		return Plan;
	}

	/** Whether a value's members lie from its start one after the other, nested ones too: then its bytes are its members' bytes in order. */
	bool MembersLieInOrder(const FStructPlan& Plan, const void* Value)
	{
		int32 Offset = 0;
		for (const FPlan& Member : Plan.Members)
		{
			const void* At = Member.Property->ContainerPtrToValuePtr<void>(Value);
			if (At != static_cast<const uint8*>(Value) + Offset) { return false; }
			if (Member.Kind == EKind::Fields && !MembersLieInOrder(*Member.Fields, At)) { return false; }
			Offset += PlainBytesOf(Member);
		}
		return Offset == Plan.PlainBytes;
	}

	/** Whether a value of the plan (of numbers only) is kept as one block of its bytes; a type's layout is the same for every value. */
	FORCEINLINE bool IsBlock(const FStructPlan& Plan, const void* Value)
	{
		if (Plan.PlainBytes == 0) { return false; }
		int8 InOrder = Plan.InOrder.load(std::memory_order_relaxed);
		if (InOrder < 0)
		{
			InOrder = MembersLieInOrder(Plan, Value) ? 1 : 0;
			Plan.InOrder.store(InOrder, std::memory_order_relaxed);
		}
		return InOrder == 1;
	}

	using FReferencePath = FTransactionObjectState::FReferencePath;

	/** The most a thread's buffer keeps between states. */
	constexpr int32 KeptScratchBytes = 1 << 20;

	/**
	 * Where a state is written before it is kept: one buffer per thread, grown to the largest state
	 * written (up to a megabyte), so a state costs one allocation of its exact size and no filling.
	 */
	struct FScratch
	{
		TArray<uint8> Bytes;
		bool bInUse = false;

		~FScratch();
	};
	thread_local FScratch Scratch;
	/** Set once the thread's buffer is gone (a state written while the thread ends has one of its own). */
	thread_local bool bScratchGone = false;
	FScratch::~FScratch() { bScratchGone = true; }

	/**
	 * What writing a state (not only comparing one) needs besides the writer, kept by its caller so
	 * that the many writers that only compare are made and dropped with nothing to free.
	 */
	struct FWriteSpace
	{
		/** The thread's buffer, or this one for a state written while another is (a value that writes one of its own). */
		TArray<uint8>* Buffer = nullptr;
		TArray<uint8> Own;
		bool bOwnsScratch = false;
		/** Set up once a state refers to many objects; until then the few paths are looked through. */
		TSet<FWeakObjectPtr> Known;
		bool bKnownSet = false;
		/** How many of the state's paths the set holds. */
		int32 KnownPaths = 0;

		FWriteSpace()
		{
			if (!bScratchGone && !Scratch.bInUse) { Buffer = &Scratch.Bytes; Scratch.bInUse = true; bOwnsScratch = true; }
			else { Buffer = &Own; }
		}
		~FWriteSpace()
		{
			if (!bOwnsScratch) { return; }
			// A large state (a mesh's bulk data) does not keep its buffer's size after it.
			if (Scratch.Bytes.Num() > KeptScratchBytes) { Scratch.Bytes.Empty(); }
			Scratch.bInUse = false;
		}
		FWriteSpace(const FWriteSpace&) = delete;
		FWriteSpace& operator=(const FWriteSpace&) = delete;
	};

	struct FWriter
	{
		/** Takes the written bytes, exactly, when the writer finishes. */
		TArray<uint8>* Out = nullptr;
		/** Where the paths of referenced objects go; null while only comparing. */
		TArray<FReferencePath>* Paths = nullptr;
		/** Paths kept elsewhere that are not to be noted again. */
		const TArray<FReferencePath>* KnownBefore = nullptr;
		int32 Used = 0;
		/** While only comparing: the stored value the written one is held against, byte by byte, with nothing kept. */
		const uint8* Against = nullptr;
		int32 AgainstSize = 0;
		bool bDiffers = false;
		const bool bComparing = false;

		/** A writer of a state's bytes. */
		FWriter(TArray<uint8>& InOut, TArray<FReferencePath>* InPaths, FWriteSpace& InSpace)
			: Out(&InOut), Paths(InPaths), Space(&InSpace), Bytes(InSpace.Buffer->GetData()), Capacity(InSpace.Buffer->Num())
		{
		}
		/** A writer that only compares with a stored value. */
		FWriter(const uint8* InAgainst, int32 InAgainstSize) : Against(InAgainst), AgainstSize(InAgainstSize), bComparing(true) {}
		FWriter(const FWriter&) = delete;
		FWriter& operator=(const FWriter&) = delete;

		uint8* Data() { return Bytes; }
		/** Room for Size bytes at the end, filled by the caller (while writing only). */
		FORCEINLINE uint8* Claim(int32 Size)
		{
			if (Used + Size > Capacity) { Grow(Used + Size); }
			uint8* At = Bytes + Used;
			Used += Size;
			return At;
		}
		void Put(const void* Data, int64 Size)
		{
			if (Size <= 0) { return; }
			if (bComparing)
			{
				bDiffers = bDiffers || Used + Size > AgainstSize || std::memcmp(Against + Used, Data, (size_t)Size) != 0;
				Used += (int32)FMath::Min<int64>(Size, AgainstSize + 1 - Used);
				return;
			}
			if (Used + Size > Capacity) { Grow(Used + Size); }
			std::memcpy(Bytes + Used, Data, (size_t)Size);
			Used += (int32)Size;
		}
		void Finish() { if (Out) { *Out = TArray<uint8>(Bytes, Used); } }
		/** A value of a size known here: most of what a state holds, so it is put down without a call when it fits. */
		template <typename T>
		FORCEINLINE void PutValue(const T& Value)
		{
			constexpr int32 Size = (int32)sizeof(T);
			if (!bComparing && Used + Size <= Capacity)
			{
				std::memcpy(Bytes + Used, &Value, sizeof(T));
				Used += Size;
			}
			else if (bComparing && Used + Size <= AgainstSize)
			{
				bDiffers = bDiffers || std::memcmp(Against + Used, &Value, sizeof(T)) != 0;
				Used += Size;
			}
			else { Put(&Value, Size); }
		}
		/** A number's bytes, by its size. */
		void PutNumber(const void* Value, int32 Size)
		{
			switch (Size)
			{
			case 1: PutValue(*static_cast<const uint8*>(Value)); return;
			case 2: { uint16 Number; std::memcpy(&Number, Value, 2); PutValue(Number); return; }
			case 4: { uint32 Number; std::memcpy(&Number, Value, 4); PutValue(Number); return; }
			case 8: { uint64 Number; std::memcpy(&Number, Value, 8); PutValue(Number); return; }
			default: Put(Value, Size); return;
			}
		}
		void PutString(const FString& Text)
		{
			PutValue<int32>(Text.Len());
			Put(*Text, (int64)Text.Len() * (int64)sizeof(TCHAR));
		}
		void NotePath(const FWeakObjectPtr& Handle, const UObject* Object)
		{
			if (!Paths) { return; }
			if (!IsKnown(Handle)) { Paths->Add({Handle, Object->GetPathName()}); }
		}

	private:
		FWriteSpace* Space = nullptr;
		/** The space's buffer as written into: its bytes and how many it has. */
		uint8* Bytes = nullptr;
		int32 Capacity = 0;

		void Grow(int64 Needed)
		{
			TArray<uint8>& Buffer = *Space->Buffer;
			Buffer.SetNumUninitialized((int32)FMath::Max<int64>(Needed, FMath::Max(256, Buffer.Num() * 2)));
			Bytes = Buffer.GetData();
			Capacity = Buffer.Num();
		}
		static constexpr int32 FewPaths = 16;

		bool IsKnown(const FWeakObjectPtr& Handle)
		{
			FWriteSpace& Notes = *Space;
			if (!Notes.bKnownSet && Paths->Num() + (KnownBefore ? KnownBefore->Num() : 0) <= FewPaths)
			{
				auto Matches = [&Handle](const FReferencePath& Path) { return Path.Object == Handle; };
				return Paths->ContainsByPredicate(Matches) || (KnownBefore && KnownBefore->ContainsByPredicate(Matches));
			}
			if (!Notes.bKnownSet)
			{
				if (KnownBefore) { for (const FReferencePath& Path : *KnownBefore) { Notes.Known.Add(Path.Object); } }
				Notes.bKnownSet = true;
			}
			for (; Notes.KnownPaths < Paths->Num(); ++Notes.KnownPaths) { Notes.Known.Add((*Paths)[Notes.KnownPaths].Object); }
			return Notes.Known.Contains(Handle);
		}
	};

	FString ExportText(const FProperty* Property, const void* Value)
	{
		FString Text;
		Property->ExportTextItem_Direct(Text, Value, nullptr, nullptr, PPF_None);
		return Text;
	}

	const FString JsonKey = TEXT("v");

	void WriteValue(const FPlan& Plan, const void* Value, FWriter& Writer)
	{
		switch (Plan.Kind)
		{
		case EKind::Bool: Writer.PutValue<uint8>(static_cast<const FBoolProperty*>(Plan.Property)->GetPropertyValue(Value) ? 1 : 0); return;
		case EKind::Raw: Writer.PutNumber(Value, Plan.Size); return;
		case EKind::Integer: Writer.PutValue(static_cast<const FNumericProperty*>(Plan.Property)->GetSignedIntPropertyValue(Value)); return;
		case EKind::FloatingPoint: Writer.PutValue(static_cast<const FNumericProperty*>(Plan.Property)->GetFloatingPointPropertyValue(Value)); return;
		case EKind::Enum: Writer.PutValue(static_cast<const FEnumProperty*>(Plan.Property)->GetValue(Value)); return;
		case EKind::String: Writer.PutString(*static_cast<const FString*>(Value)); return;
		case EKind::Name: Writer.PutValue(*static_cast<const FName*>(Value)); return;
		case EKind::Text: Writer.PutString(static_cast<const FText*>(Value)->ToString()); return;
		case EKind::Object:
		{
			const UObject* Object = static_cast<const FObjectProperty*>(Plan.Property)->GetObjectPropertyValue(Value);
			const FWeakObjectPtr Handle(Object);
			Writer.PutValue(Handle);
			if (Object) { Writer.NotePath(Handle, Object); }
			return;
		}
		case EKind::SoftObject: Writer.PutString(static_cast<const FSoftObjectPtr*>(Value)->ToString()); return;
		case EKind::Bulk:
		{
			const TConstArrayView<uint8> Bytes = static_cast<const FByteBulkData*>(Value)->GetView();
			Writer.PutValue<int64>(Bytes.Num());
			Writer.Put(Bytes.GetData(), Bytes.Num());
			return;
		}
		case EKind::Fields:
			// The same bytes as its members written one by one.
			if (IsBlock(*Plan.Fields, Value)) { Writer.Put(Value, Plan.Fields->PlainBytes); return; }
			for (const FPlan& Member : Plan.Fields->Members) { WriteValue(Member, Member.Property->ContainerPtrToValuePtr<void>(Value), Writer); }
			return;
		case EKind::Exported: Writer.PutString(ExportText(Plan.Property, Value)); return;
		case EKind::Array:
		{
			const UE::CoreUObject::FScriptArrayOps& Ops = static_cast<const FArrayProperty*>(Plan.Property)->GetArrayOps();
			void* Mutable = const_cast<void*>(Value);
			const int32 Num = Ops.Num(Value);
			Writer.PutValue(Num);
			// Elements of numbers only, laid out one after the other, are kept as one block.
			const uint8* First = Num >= 2 ? static_cast<const uint8*>(Ops.GetElement(Mutable, 0)) : nullptr;
			const bool bBlock = First && Plan.Size > 0 && static_cast<const uint8*>(Ops.GetElement(Mutable, 1)) - First == Plan.Size;
			Writer.PutValue<uint8>(bBlock ? 1 : 0);
			if (bBlock) { Writer.Put(First, (int64)Num * Plan.Size); return; }
			for (int32 Index = 0; Index < Num; ++Index) { WriteValue(Plan.Children[0], Ops.GetElement(Mutable, Index), Writer); }
			return;
		}
		case EKind::Set:
		{
			const UE::CoreUObject::FScriptSetOps& Ops = static_cast<const FSetProperty*>(Plan.Property)->GetSetOps();
			Writer.PutValue(Ops.Num(Value));
			Ops.ForEach(const_cast<void*>(Value), [&](void* Element) { WriteValue(Plan.Children[0], Element, Writer); });
			return;
		}
		case EKind::Map:
		{
			const UE::CoreUObject::FScriptMapOps& Ops = static_cast<const FMapProperty*>(Plan.Property)->GetMapOps();
			Writer.PutValue(Ops.Num(Value));
			Ops.ForEach(const_cast<void*>(Value), [&](void* Key, void* MapValue) {
				WriteValue(Plan.Children[0], Key, Writer);
				WriteValue(Plan.Children[1], MapValue, Writer);
			});
			return;
		}
		case EKind::Json:
		{
			// A value of a shape known only at run time is kept as the JSON its property writes.
			const TSharedPtr<FJsonValue> Json = dynamic_cast<const UE::CoreUObject::IRecordJsonValue*>(Plan.Property)->WriteRecordValue(Value);
			FJsonObject Wrapper;
			Wrapper.SetField(JsonKey, Json.IsValid() ? Json : MakeShared<FJsonValueNull>());
			TArray<uint8> Text;
			UE::Json::Private::WriteObjectUtf8(Wrapper, Text);
			Writer.PutValue<int32>(Text.Num());
			Writer.Put(Text.GetData(), Text.Num());
			return;
		}
		}
	}

	struct FReader
	{
		const uint8* At = nullptr;
		const uint8* End = nullptr;
		const TArray<FReferencePath>& Paths;
		const UObject* Owner = nullptr;

		void Take(void* Out, int64 Size)
		{
			check(End - At >= Size);
			std::memcpy(Out, At, (size_t)Size);
			At += Size;
		}
		template <typename T>
		T TakeValue()
		{
			T Value;
			Take(&Value, sizeof(T));
			return Value;
		}
		FString TakeString()
		{
			const int32 Len = TakeValue<int32>();
			check(Len >= 0 && End - At >= (int64)Len * (int64)sizeof(TCHAR));
			FString Text(Len, reinterpret_cast<const TCHAR*>(At));
			At += (int64)Len * (int64)sizeof(TCHAR);
			return Text;
		}
	};

	/** A referenced object that is no longer in memory is found again by its path, in memory only: undo never loads. */
	UObject* FindByPath(const FString& Path, const UClass* Class)
	{
		UObject* Found = StaticFindObject(nullptr, nullptr, *Path);
		// A reference to an asset that was moved follows the redirector left behind.
		for (int32 Hops = 0; Hops < 8 && Found && Found->IsA(UObjectRedirector::StaticClass()); ++Hops)
		{
			if (Class && Class->IsChildOf(UObjectRedirector::StaticClass())) { break; }
			Found = static_cast<const UObjectRedirector*>(Found)->DestinationObject;
		}
		return Found;
	}

	UObject* ResolveReference(const FObjectProperty& Property, const FWeakObjectPtr& Handle, const FReader& Reader)
	{
		if (Handle.IsExplicitlyNull()) { return nullptr; }
		if (UObject* Object = Handle.Get(true)) { return Object; }
		const FReferencePath* Known = Reader.Paths.FindByPredicate([&Handle](const FReferencePath& Path) { return Path.Object == Handle; });
		const FString Path = Known ? Known->Path : FString(TEXT("an object no longer in memory"));
		UObject* Found = Known ? FindByPath(Known->Path, Property.GetPropertyClass()) : nullptr;
		if (Found && Found->IsA(Property.GetPropertyClass())) { return Found; }
		UE_LOG(LogEditorTransaction, Warning, TEXT("%s: %s refers to %s, which is missing; it is read as None"),
			Reader.Owner ? *Reader.Owner->GetPathName() : TEXT("An undo step"), *Property.GetName(), *Path);
		return nullptr;
	}

	void ImportText(const FProperty* Property, void* Value, const FString& Text, const FReader& Reader)
	{
		const TCHAR* After = Property->ImportText_Direct(*Text, Value, nullptr, PPF_None);
		while (After && *After && FChar::IsWhitespace(*After)) { ++After; }
		if (!After || *After)
		{
			UE_LOG(LogEditorTransaction, Warning, TEXT("%s: the value of %s does not fit its type; it keeps its value"),
				Reader.Owner ? *Reader.Owner->GetPathName() : TEXT("An undo step"), *Property->GetName());
		}
	}

	void ReadValue(const FPlan& Plan, void* Value, FReader& Reader)
	{
		switch (Plan.Kind)
		{
		case EKind::Bool: static_cast<const FBoolProperty*>(Plan.Property)->SetPropertyValue(Value, Reader.TakeValue<uint8>() != 0); return;
		case EKind::Raw: Reader.Take(Value, Plan.Size); return;
		case EKind::Integer: static_cast<const FNumericProperty*>(Plan.Property)->SetIntPropertyValue(Value, Reader.TakeValue<int64>()); return;
		case EKind::FloatingPoint: static_cast<const FNumericProperty*>(Plan.Property)->SetFloatingPointPropertyValue(Value, Reader.TakeValue<double>()); return;
		case EKind::Enum: static_cast<const FEnumProperty*>(Plan.Property)->SetValue(Value, Reader.TakeValue<int64>()); return;
		case EKind::String: *static_cast<FString*>(Value) = Reader.TakeString(); return;
		case EKind::Name: Reader.Take(Value, sizeof(FName)); return;
		case EKind::Text: *static_cast<FText*>(Value) = FText::FromString(Reader.TakeString()); return;
		case EKind::Object:
		{
			const FObjectProperty& Property = *static_cast<const FObjectProperty*>(Plan.Property);
			Property.SetObjectPropertyValue(Value, ResolveReference(Property, Reader.TakeValue<FWeakObjectPtr>(), Reader));
			return;
		}
		case EKind::SoftObject: static_cast<FSoftObjectPtr*>(Value)->SetPath(FSoftObjectPath(Reader.TakeString())); return;
		case EKind::Bulk:
		{
			TArray<uint8> Bytes;
			Bytes.SetNumUninitialized((int32)Reader.TakeValue<int64>());
			Reader.Take(Bytes.GetData(), Bytes.Num());
			static_cast<FByteBulkData*>(Value)->SetBytes(MoveTemp(Bytes));
			return;
		}
		case EKind::Fields:
			if (IsBlock(*Plan.Fields, Value)) { Reader.Take(Value, Plan.Fields->PlainBytes); return; }
			for (const FPlan& Member : Plan.Fields->Members) { ReadValue(Member, Member.Property->ContainerPtrToValuePtr<void>(Value), Reader); }
			return;
		case EKind::Exported: ImportText(Plan.Property, Value, Reader.TakeString(), Reader); return;
		case EKind::Array:
		{
			const UE::CoreUObject::FScriptArrayOps& Ops = static_cast<const FArrayProperty*>(Plan.Property)->GetArrayOps();
			const int32 Num = Reader.TakeValue<int32>();
			const bool bBlock = Reader.TakeValue<uint8>() != 0;
			// Emptied first, so every element starts from its default as a new one does.
			Ops.Resize(Value, 0);
			Ops.Resize(Value, Num);
			if (bBlock) { Reader.Take(Ops.GetElement(Value, 0), (int64)Num * Plan.Size); return; }
			for (int32 Index = 0; Index < Num; ++Index) { ReadValue(Plan.Children[0], Ops.GetElement(Value, Index), Reader); }
			return;
		}
		case EKind::Set:
		{
			const UE::CoreUObject::FScriptSetOps& Ops = static_cast<const FSetProperty*>(Plan.Property)->GetSetOps();
			const int32 Num = Reader.TakeValue<int32>();
			Ops.Empty(Value);
			for (int32 Index = 0; Index < Num; ++Index)
			{
				Ops.Add(Value, [&](void* Element) { ReadValue(Plan.Children[0], Element, Reader); return true; });
			}
			return;
		}
		case EKind::Map:
		{
			const UE::CoreUObject::FScriptMapOps& Ops = static_cast<const FMapProperty*>(Plan.Property)->GetMapOps();
			const int32 Num = Reader.TakeValue<int32>();
			Ops.Empty(Value);
			for (int32 Index = 0; Index < Num; ++Index)
			{
				Ops.Add(Value, [&](void* Key, void* MapValue) {
					ReadValue(Plan.Children[0], Key, Reader);
					ReadValue(Plan.Children[1], MapValue, Reader);
					return true;
				});
			}
			return;
		}
		case EKind::Json:
		{
			const int32 Size = Reader.TakeValue<int32>();
			check(Size >= 0 && Reader.End - Reader.At >= Size);
			const char* Text = reinterpret_cast<const char*>(Reader.At);
			Reader.At += Size;
			TSharedPtr<FJsonValue> Parsed;
			FString Error;
			const TSharedPtr<FJsonObject> Wrapper = UE::Json::Private::ParseDocumentUtf8(Text, Size, false, Parsed, Error) && Parsed.IsValid() && Parsed->Type == EJson::Object
				? Parsed->AsObject() : nullptr;
			const TSharedPtr<FJsonValue> Json = Wrapper.IsValid() ? Wrapper->TryGetField(JsonKey) : nullptr;
			if (!Json.IsValid()) { return; }
			UE::CoreUObject::FPropertyRecordOptions Options;
			Options.Owner = Reader.Owner;
			Options.ResolveObject = [](const FString& Path, const UClass* Class) { return FindByPath(Path, Class); };
			dynamic_cast<const UE::CoreUObject::IRecordJsonValue*>(Plan.Property)->ReadRecordValue(Value, *Json, Options);
			return;
		}
		}
	}

	/** The member a level keeps as its change, not in its record. */
	const void* LeftOut(const UObject* Object)
	{
		const ULevel* Level = Cast<ULevel>(Object);
		return Level ? &Level->Actors : nullptr;
	}

	/**
	 * The bytes a value of a fixed size writes, found without writing it: a number, a name, a flag
	 * (as 0 or 1) or a struct of numbers kept as one block. Most of an object's members are such.
	 */
	FORCEINLINE bool FixedBytes(const FPlan& Member, const void* Value, const uint8*& OutData, int32& OutSize, uint8& OutFlag)
	{
		switch (Member.Kind)
		{
		case EKind::Raw: OutData = static_cast<const uint8*>(Value); OutSize = Member.Size; return true;
		case EKind::Name: OutData = static_cast<const uint8*>(Value); OutSize = (int32)sizeof(FName); return true;
		case EKind::Bool:
			OutFlag = static_cast<const FBoolProperty*>(Member.Property)->GetPropertyValue(Value) ? 1 : 0;
			OutData = &OutFlag;
			OutSize = 1;
			return true;
		case EKind::Fields:
			if (!IsBlock(*Member.Fields, Value)) { return false; }
			OutData = static_cast<const uint8*>(Value);
			OutSize = Member.Fields->PlainBytes;
			return true;
		default: return false;
		}
	}

	/** Whether the member's present value writes the same bytes as its stored segment's value. */
	bool SegmentMatches(const FPlan& Member, const UObject* Object, const void* Skip, const uint8* Stored, int32 StoredSize)
	{
		const void* Value = Member.Property->ContainerPtrToValuePtr<void>(Object);
		if (Value == Skip) { return StoredSize == 0; }
		const uint8* Data = nullptr;
		int32 Size = 0;
		uint8 Flag = 0;
		if (FixedBytes(Member, Value, Data, Size, Flag)) { return Size == StoredSize && std::memcmp(Data, Stored, (size_t)Size) == 0; }
		FWriter Compare(Stored, StoredSize);
		WriteValue(Member, Value, Compare);
		return !Compare.bDiffers && Compare.Used == StoredSize;
	}

	/** Writes one member's segment: its size, then its value (nothing for a member left out). */
	void WriteSegment(const FPlan& Member, const UObject* Object, const void* Skip, FWriter& Writer)
	{
		const void* Value = Member.Property->ContainerPtrToValuePtr<void>(Object);
		const uint8* Data = nullptr;
		int32 FixedSize = 0;
		uint8 Flag = 0;
		if (Value != Skip && FixedBytes(Member, Value, Data, FixedSize, Flag))
		{
			// Its size and its bytes in one go, with no call per part.
			uint8* At = Writer.Claim((int32)sizeof(uint32) + FixedSize);
			const uint32 Size = (uint32)FixedSize;
			std::memcpy(At, &Size, sizeof(Size));
			std::memcpy(At + sizeof(Size), Data, (size_t)FixedSize);
			return;
		}
		const int32 SizeAt = Writer.Used;
		Writer.PutValue<uint32>(0);
		if (Value != Skip) { WriteValue(Member, Value, Writer); }
		const uint32 Size = (uint32)(Writer.Used - SizeAt - (int32)sizeof(uint32));
		std::memcpy(Writer.Data() + SizeAt, &Size, sizeof(Size));
	}
}
}

FTransactionObjectState FTransactionObjectState::Write(const UObject* Object)
{
	using namespace UE::Editor::Private::TransactionState;
	FTransactionObjectState State;
	const FStructPlan& Plan = PlanOf(Object->GetClass());
	const void* Skip = LeftOut(Object);
	FWriteSpace Space;
	FWriter Writer(State.Bytes, &State.Paths, Space);
	for (const FPlan& Member : Plan.Members) { WriteSegment(Member, Object, Skip, Writer); }
	Writer.Finish();
	return State;
}

int64 FTransactionObjectState::GetStoredBytes() const
{
	int64 Total = Bytes.Num();
	for (const FReferencePath& Path : Paths) { Total += sizeof(FReferencePath) + (int64)Path.Path.Len() * (int64)sizeof(TCHAR); }
	return Total;
}

FTransactionObjectState FTransactionObjectState::WriteAgainst(const UObject* Object, TArray<FSegment>& OutDiffering) const
{
	using namespace UE::Editor::Private::TransactionState;
	OutDiffering.Reset();
	FTransactionObjectState Changed;
	const FStructPlan& Plan = PlanOf(Object->GetClass());
	const void* Skip = LeftOut(Object);
	// Paths already stored are not noted again: the present state takes them over in CompleteFrom.
	FWriteSpace Space;
	FWriter Writer(Changed.Bytes, &Changed.Paths, Space);
	Writer.KnownBefore = &Paths;
	int32 Offset = 0;
	for (int32 Member = 0; Member < Plan.Members.Num(); ++Member)
	{
		check(Offset + (int32)sizeof(uint32) <= Bytes.Num());
		uint32 StoredSize = 0;
		std::memcpy(&StoredSize, Bytes.GetData() + Offset, sizeof(StoredSize));
		const int32 SegmentBytes = (int32)sizeof(uint32) + (int32)StoredSize;
		check(Offset + SegmentBytes <= Bytes.Num());
		if (!SegmentMatches(Plan.Members[Member], Object, Skip, Bytes.GetData() + Offset + sizeof(uint32), (int32)StoredSize))
		{
			// Written with the paths of the objects it refers to.
			WriteSegment(Plan.Members[Member], Object, Skip, Writer);
			OutDiffering.Add({Member, Offset});
		}
		Offset += SegmentBytes;
	}
	Writer.Finish();
	return Changed;
}

void FTransactionObjectState::CompleteFrom(FTransactionObjectState&& Stored, const TArray<FSegment>& Differing)
{
	TArray<uint8> Changed = MoveTemp(Bytes);
	auto SizeAt = [](const TArray<uint8>& In, int32 Offset)
	{
		uint32 Size = 0;
		std::memcpy(&Size, In.GetData() + Offset, sizeof(Size));
		return (int32)sizeof(uint32) + (int32)Size;
	};
	// Mostly a member keeps its size (a moved location): its new value goes over the old one in place.
	bool bSameSizes = true;
	for (int32 Index = 0, At = 0; Index < Differing.Num(); ++Index)
	{
		const int32 Size = SizeAt(Changed, At);
		bSameSizes = bSameSizes && Size == SizeAt(Stored.Bytes, Differing[Index].Offset);
		At += Size;
	}
	if (bSameSizes)
	{
		Bytes = MoveTemp(Stored.Bytes);
		for (int32 Index = 0, At = 0; Index < Differing.Num(); ++Index)
		{
			const int32 Size = SizeAt(Changed, At);
			std::memcpy(Bytes.GetData() + Differing[Index].Offset, Changed.GetData() + At, (size_t)Size);
			At += Size;
		}
	}
	else
	{
		Bytes.Reset();
		Bytes.Reserve(Stored.Bytes.Num() + Changed.Num());
		int32 From = 0;
		for (int32 Index = 0, At = 0; Index < Differing.Num(); ++Index)
		{
			const int32 Offset = Differing[Index].Offset;
			const int32 Size = SizeAt(Changed, At);
			Bytes.Append(Stored.Bytes.GetData() + From, Offset - From);
			Bytes.Append(Changed.GetData() + At, Size);
			From = Offset + SizeAt(Stored.Bytes, Offset);
			At += Size;
		}
		Bytes.Append(Stored.Bytes.GetData() + From, Stored.Bytes.Num() - From);
	}
	// The stored paths first, as a full write against them would have kept them.
	TArray<FReferencePath> Merged = MoveTemp(Stored.Paths);
	Merged.Append(MoveTemp(Paths));
	Paths = MoveTemp(Merged);
}

void FTransactionObjectState::Read(UObject* Object, const TArray<FSegment>& Members) const
{
	using namespace UE::Editor::Private::TransactionState;
	const FStructPlan& Plan = PlanOf(Object->GetClass());
	for (const FSegment& Segment : Members)
	{
		uint32 Size = 0;
		std::memcpy(&Size, Bytes.GetData() + Segment.Offset, sizeof(Size));
		if (Size == 0) { continue; }
		const uint8* Start = Bytes.GetData() + Segment.Offset + sizeof(uint32);
		FReader Reader{Start, Start + Size, Paths, Object};
		const FPlan& Member = Plan.Members[Segment.Member];
		ReadValue(Member, Member.Property->ContainerPtrToValuePtr<void>(Object), Reader);
	}
}

void FTransactionObjectState::Read(UObject* Object) const
{
	using namespace UE::Editor::Private::TransactionState;
	const FStructPlan& Plan = PlanOf(Object->GetClass());
	TArray<FSegment> All;
	All.Reserve(Plan.Members.Num());
	int32 Offset = 0;
	for (int32 Member = 0; Member < Plan.Members.Num() && Offset < Bytes.Num(); ++Member)
	{
		All.Add({Member, Offset});
		uint32 Size = 0;
		std::memcpy(&Size, Bytes.GetData() + Offset, sizeof(Size));
		Offset += (int32)sizeof(uint32) + (int32)Size;
	}
	Read(Object, All);
}
