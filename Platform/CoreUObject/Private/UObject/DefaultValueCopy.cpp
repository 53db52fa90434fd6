#include "UObject/DefaultValueCopy.h"

#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"

#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

namespace UE::CoreUObject::Private
{
	namespace
	{
		/**
		 * The bytes a value takes when its copy is a copy of those bytes (the built-in numbers, bools,
		 * enums, names and maths structs of the tables); 0 for any other value, which its property copies.
		 * Kinds are matched exactly: a property of a kind of its own may find or copy its value another way.
		 */
		int32 BytesOfPlainValue(const FProperty& Property)
		{
			const std::type_info& Kind = typeid(Property);
			if (Kind == typeid(FBoolProperty)) { return (int32)sizeof(bool); }
			if (Kind == typeid(FIntProperty) || Kind == typeid(FFloatProperty) || Kind == typeid(FUInt32Property)) { return 4; }
			if (Kind == typeid(FInt64Property) || Kind == typeid(FDoubleProperty) || Kind == typeid(FUInt64Property)) { return 8; }
			if (Kind == typeid(FInt8Property) || Kind == typeid(FByteProperty)) { return 1; }
			if (Kind == typeid(FInt16Property) || Kind == typeid(FUInt16Property)) { return 2; }
			if (Kind == typeid(FNameProperty)) { return std::is_trivially_copyable_v<FName> ? (int32)sizeof(FName) : 0; }
			if (Kind == typeid(FEnumProperty))
			{
				// Its width shows in the bytes that setting every bit writes (the copy sets what it reads).
				alignas(8) uint8 Probe[8] = {};
				static_cast<const FEnumProperty&>(Property).SetValue(Probe, -1);
				int32 Size = 0;
				while (Size < 8 && Probe[Size] == 0xFF) { ++Size; }
				return Size == 1 || Size == 2 || Size == 4 || Size == 8 ? Size : 0;
			}
			if (Kind == typeid(FStructProperty))
			{
				const UScriptStruct* Struct = static_cast<const FStructProperty&>(Property).GetStruct();
				if (Struct == TBaseStructure<FVector>::Get()) { static_assert(std::is_trivially_copyable_v<FVector>); return (int32)sizeof(FVector); }
				if (Struct == TBaseStructure<FRotator>::Get()) { static_assert(std::is_trivially_copyable_v<FRotator>); return (int32)sizeof(FRotator); }
				if (Struct == TBaseStructure<FQuat>::Get()) { static_assert(std::is_trivially_copyable_v<FQuat>); return (int32)sizeof(FQuat); }
				if (Struct == TBaseStructure<FVector2D>::Get()) { static_assert(std::is_trivially_copyable_v<FVector2D>); return (int32)sizeof(FVector2D); }
				if (Struct == TBaseStructure<FLinearColor>::Get()) { static_assert(std::is_trivially_copyable_v<FLinearColor>); return (int32)sizeof(FLinearColor); }
				if (Struct == TBaseStructure<FColor>::Get()) { static_assert(std::is_trivially_copyable_v<FColor>); return (int32)sizeof(FColor); }
				if (Struct == TBaseStructure<FIntPoint>::Get()) { static_assert(std::is_trivially_copyable_v<FIntPoint>); return (int32)sizeof(FIntPoint); }
			}
			return 0;
		}

		/** The kinds the tables make from a member pointer: their values lie at the member's offset in every object. */
		bool IsMemberKind(const FProperty& Property)
		{
			const std::type_info& Kind = typeid(Property);
			return BytesOfPlainValue(Property) > 0 || Kind == typeid(FStrProperty) || Kind == typeid(FTextProperty) || Kind == typeid(FStructProperty)
				|| Kind == typeid(FArrayProperty) || Kind == typeid(FSetProperty) || Kind == typeid(FMapProperty) || Kind == typeid(FObjectProperty)
				|| Kind == typeid(FSoftObjectProperty) || Kind == typeid(FSoftClassProperty) || Kind == typeid(FBulkDataProperty);
		}

		/**
		 * One step of a copy: a stretch of plain bytes (Property null), or a value its property copies,
		 * found at Offset when bAtOffset (else through the property, which may find it another way).
		 */
		struct FCopyStep
		{
			const FProperty* Property = nullptr;
			int32 Offset = 0;
			int32 Size = 0;
			bool bAtOffset = false;
		};

		/** A class's copy, worked out once: plain values side by side in the table become one stretch. */
		struct FCopyPlan
		{
			/** The number of the class's properties (supers' included) when it was made: tables only ever grow. */
			int32 NumProperties = INDEX_NONE;
			/** The default object it was made from: a class made again at the same address has another. */
			const UObject* Archetype = nullptr;
			TArray<FCopyStep> Steps;
		};

		void CollectProperties(const UStruct& Struct, TArray<const FProperty*>& Out)
		{
			if (const UStruct* Super = Struct.GetSuperStruct()) { CollectProperties(*Super, Out); }
			for (const FProperty* Property : Struct.GetOwnProperties()) { Out.Add(Property); }
		}

		int32 CountProperties(const UStruct& Struct)
		{
			int32 Count = 0;
			for (const UStruct* Level = &Struct; Level; Level = Level->GetSuperStruct()) { Count += Level->GetOwnProperties().Num(); }
			return Count;
		}

		/** Offsets are taken from the two objects; a value that is not at the same offset in both is left to its property. */
		void MakePlan(const UClass& Class, const UObject& Archetype, UObject& Object, FCopyPlan& Plan)
		{
			TArray<const FProperty*> Properties;
			CollectProperties(Class, Properties);
			Plan.Steps.Reset();
			const uint8* const ArchetypeBytes = reinterpret_cast<const uint8*>(&Archetype);
			uint8* const ObjectBytes = reinterpret_cast<uint8*>(&Object);
			for (const FProperty* Property : Properties)
			{
				const int32 Size = BytesOfPlainValue(*Property);
				const uint8* const From = Property->ContainerPtrToValuePtr<uint8>(&Archetype);
				const uint8* const To = Property->ContainerPtrToValuePtr<uint8>(&Object);
				const ptrdiff_t Offset = From - ArchetypeBytes;
				const bool bAtOffset = Offset >= 0 && Offset <= MAX_int32 - Size && To - ObjectBytes == Offset && IsMemberKind(*Property);
				if (Size == 0 || !bAtOffset)
				{
					Plan.Steps.Add(FCopyStep{Property, bAtOffset ? (int32)Offset : 0, 0, bAtOffset});
					continue;
				}
				// Merged only with the plain value just before it in the table: the order of the copies stays the table's.
				FCopyStep* const Last = Plan.Steps.Num() > 0 ? &Plan.Steps.Last() : nullptr;
				if (Last && !Last->Property && Last->Offset + Last->Size == (int32)Offset) { Last->Size += Size; }
				else { Plan.Steps.Add(FCopyStep{nullptr, (int32)Offset, Size, true}); }
			}
			Plan.NumProperties = Properties.Num();
			Plan.Archetype = &Archetype;
		}
	}

	void CopyDefaultValues(const UClass& Class, const UObject& Archetype, UObject& Object)
	{
		// Runs for every object made (each spawned actor and its components). Node-based, so a plan
		// stays where it is while others are added; per thread, as objects are made on workers too.
		struct FPlans
		{
			std::unordered_map<const UClass*, FCopyPlan> ByClass;
			/** The two classes asked for last (an actor's and its component's, spawn after spawn). */
			const UClass* RecentClass[2] = {};
			FCopyPlan* RecentPlan[2] = {};
		};
		thread_local FPlans Plans;
		FCopyPlan* Found = Plans.RecentClass[0] == &Class ? Plans.RecentPlan[0] : Plans.RecentClass[1] == &Class ? Plans.RecentPlan[1] : nullptr;
		if (!Found) { Found = &Plans.ByClass[&Class]; }
		if (Plans.RecentClass[0] != &Class)
		{
			Plans.RecentClass[1] = Plans.RecentClass[0];
			Plans.RecentPlan[1] = Plans.RecentPlan[0];
			Plans.RecentClass[0] = &Class;
			Plans.RecentPlan[0] = Found;
		}
		FCopyPlan& Plan = *Found;
		if (Plan.Archetype != &Archetype || Plan.NumProperties != CountProperties(Class)) { MakePlan(Class, Archetype, Object, Plan); }
		const uint8* const From = reinterpret_cast<const uint8*>(&Archetype);
		uint8* const To = reinterpret_cast<uint8*>(&Object);
		for (const FCopyStep& Step : Plan.Steps)
		{
			if (!Step.Property) { std::memcpy(To + Step.Offset, From + Step.Offset, (size_t)Step.Size); }
			else if (Step.bAtOffset) { Step.Property->CopyCompleteValue(To + Step.Offset, From + Step.Offset); }
			else { Step.Property->CopyCompleteValue(Step.Property->ContainerPtrToValuePtr<void>(&Object), Step.Property->ContainerPtrToValuePtr<void>(&Archetype)); }
		}
	}
}
