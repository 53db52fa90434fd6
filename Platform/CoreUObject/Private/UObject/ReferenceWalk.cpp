/*
 * Walks a value by its type's properties and hands each reference it finds to a visitor, which may
 * replace it. VisitObjectReferences starts at an object's class, VisitReferences goes through the
 * properties of a type and its super types, and VisitValueOfKind handles one value, coming back
 * through VisitValue for container elements and through VisitReferences for nested structs. The
 * answers pass up whether something below changed, which sets and maps also use to decide on a
 * rehash. Referenced objects are not walked themselves.
 */
#include "UObject/ReferenceWalk.h"

#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UnrealType.h"
#include "UObject/PropertyKinds.h"

#include <unordered_map>

namespace UE::CoreUObject::Private
{
	namespace
	{
		// Both structs are visited as one soft reference instead of being walked property by
		// property. The match is by exact type.
		bool IsSoftPathStruct(const UScriptStruct* Struct)
		{
			return Struct == FSoftObjectPath::StaticStruct() || Struct == FSoftClassPath::StaticStruct();
		}

		enum class EReferenceKind : uint8 { None, Object, SoftObject, Struct, Array, Set, Map };

		// dynamic_cast also accepts derived property classes, which take the kind of their base. A
		// property that holds no reference goes through all six casts, so the walk asks for kinds
		// through Classify.
		EReferenceKind ClassifyType(const FProperty* Property)
		{
			if (dynamic_cast<const FObjectProperty*>(Property)) { return EReferenceKind::Object; }
			if (dynamic_cast<const FSoftObjectProperty*>(Property)) { return EReferenceKind::SoftObject; }
			if (dynamic_cast<const FStructProperty*>(Property)) { return EReferenceKind::Struct; }
			if (dynamic_cast<const FArrayProperty*>(Property)) { return EReferenceKind::Array; }
			if (dynamic_cast<const FSetProperty*>(Property)) { return EReferenceKind::Set; }
			if (dynamic_cast<const FMapProperty*>(Property)) { return EReferenceKind::Map; }
			return EReferenceKind::None;
		}

		EReferenceKind Classify(const FProperty* Property)
		{
			return CachedPropertyKind<EReferenceKind, &ClassifyType>(Property);
		}

		bool VisitValueOfKind(EReferenceKind Kind, const FProperty* Property, void* Value, FReferenceVisitor& Visitor);

		/** A type's own properties that can hold a reference, with their kinds, picked once per type and thread. */
		struct FReferencingProperties
		{
			/** The size of the type's table when they were picked: tables only ever grow. */
			int32 NumOwn = INDEX_NONE;
			TArray<TPair<const FProperty*, EReferenceKind>> Properties;
		};

		const TArray<TPair<const FProperty*, EReferenceKind>>& ReferencingPropertiesOf(const UStruct* Struct)
		{
			// Node-based: a walk into a struct value adds an entry while the outer type's one is being read.
			thread_local std::unordered_map<const UStruct*, FReferencingProperties> Known;
			// Known is per thread, so it needs no lock. A first lookup makes an entry with NumOwn
			// at INDEX_NONE, which no table size equals, so a new entry is always filled before it
			// is used.
			FReferencingProperties& Entry = Known[Struct];
			const TArray<FProperty*>& Own = Struct->GetOwnProperties();
			if (Entry.NumOwn != Own.Num())
			{
				Entry.Properties.Reset();
				for (const FProperty* Property : Own)
				{
					const EReferenceKind Kind = Classify(Property);
					if (Kind != EReferenceKind::None) { Entry.Properties.Add(TPair<const FProperty*, EReferenceKind>(Property, Kind)); }
				}
				Entry.NumOwn = Own.Num();
			}
			return Entry.Properties;
		}

		bool VisitValue(const FProperty* Property, void* Value, FReferenceVisitor& Visitor)
		{
			return VisitValueOfKind(Classify(Property), Property, Value, Visitor);
		}

		bool VisitValueOfKind(EReferenceKind Kind, const FProperty* Property, void* Value, FReferenceVisitor& Visitor)
		{
			switch (Kind)
			{
			case EReferenceKind::None: return false;
			case EReferenceKind::Object:
			{
				const FObjectProperty* ObjectProperty = static_cast<const FObjectProperty*>(Property);
				UObject* Before = ObjectProperty->GetObjectPropertyValue(Value);
				// Null references are passed on too, so a visitor must accept null.
				UObject* After = Visitor.VisitObject(Before);
				if (After == Before) { return false; }
				ObjectProperty->SetObjectPropertyValue(Value, After);
				return true;
			}
			case EReferenceKind::SoftObject:
			{
				FSoftObjectPtr& Soft = *static_cast<FSoftObjectPtr*>(Value);
				// The visitor edits a copy here, so a change has to be put back with SetPath; the
				// soft path structs below are edited where they are stored.
				FSoftObjectPath Path = Soft.ToSoftObjectPath();
				const FString Before = Path.ToString();
				Visitor.VisitSoftPath(Path);
				// Case counts: re-pointing /Game/a.a to /Game/A.A is a change and is stored.
				if (Path.ToString().Equals(Before, ESearchCase::CaseSensitive)) { return false; }
				Soft.SetPath(Path);
				return true;
			}
			case EReferenceKind::Struct:
			{
				const FStructProperty* StructProperty = static_cast<const FStructProperty*>(Property);
				if (IsSoftPathStruct(StructProperty->GetStruct()))
				{
					FSoftObjectPath& Path = *static_cast<FSoftObjectPath*>(Value);
					const FString Before = Path.ToString();
					Visitor.VisitSoftPath(Path);
					return !Path.ToString().Equals(Before, ESearchCase::CaseSensitive);
				}
				return VisitReferences(StructProperty->GetStruct(), Value, Visitor);
			}
			case EReferenceKind::Array:
			{
				const FArrayProperty* ArrayProperty = static_cast<const FArrayProperty*>(Property);
				const UE::CoreUObject::FScriptArrayOps& Ops = ArrayProperty->GetArrayOps();
				bool bChanged = false;
				for (int32 Index = 0; Index < Ops.Num(Value); ++Index)
				{
					// With |= every element is visited; a short-circuiting || would stop visiting
					// after the first change.
					bChanged |= VisitValue(ArrayProperty->Inner, Ops.GetElement(Value, Index), Visitor);
				}
				return bChanged;
			}
			case EReferenceKind::Set:
			{
				const FSetProperty* SetProperty = static_cast<const FSetProperty*>(Property);
				bool bChanged = false;
				SetProperty->GetSetOps().ForEach(Value, [&](void* Element) { bChanged |= VisitValue(SetProperty->ElementProp, Element, Visitor); });
				// Elements are placed by their hash, so one changed in place may not be found
				// until the set is rehashed. This waits until ForEach is done, so the set is not
				// rearranged while it is being walked.
				if (bChanged) { SetProperty->GetSetOps().Rehash(Value); }
				return bChanged;
			}
			case EReferenceKind::Map:
			{
				const FMapProperty* MapProperty = static_cast<const FMapProperty*>(Property);
				bool bKeysChanged = false;
				bool bValuesChanged = false;
				MapProperty->GetMapOps().ForEach(Value, [&](void* Key, void* MapValue) {
					bKeysChanged |= VisitValue(MapProperty->KeyProp, Key, Visitor);
					bValuesChanged |= VisitValue(MapProperty->ValueProp, MapValue, Visitor);
				});
				// Only keys decide where an entry is placed: changed values need no rehash but
				// still count in the answer.
				if (bKeysChanged) { MapProperty->GetMapOps().Rehash(Value); }
				return bKeysChanged || bValuesChanged;
			}
			}
			return false;
		}
	}

	bool VisitReferences(const UStruct* Struct, void* Container, FReferenceVisitor& Visitor)
	{
		// The super type's properties first, as the table lists them; no copy of the table.
		bool bChanged = Struct->GetSuperStruct() ? VisitReferences(Struct->GetSuperStruct(), Container, Visitor) : false;
		// Most properties hold no reference: only the others' values are looked up.
		for (const TPair<const FProperty*, EReferenceKind>& Entry : ReferencingPropertiesOf(Struct))
		{
			bChanged |= VisitValueOfKind(Entry.Value, Entry.Key, Entry.Key->ContainerPtrToValuePtr<void>(Container), Visitor);
		}
		return bChanged;
	}

	bool VisitObjectReferences(UObject* Object, FReferenceVisitor& Visitor)
	{
		// A null object, or one without a class, has nothing to walk and answers false.
		return Object && Object->GetClass() ? VisitReferences(Object->GetClass(), Object, Visitor) : false;
	}
}
