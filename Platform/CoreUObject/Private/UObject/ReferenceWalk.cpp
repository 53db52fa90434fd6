#include "UObject/ReferenceWalk.h"

#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UnrealType.h"
#include "UObject/PropertyKinds.h"

namespace UE::CoreUObject::Private
{
	namespace
	{
		bool IsSoftPathStruct(const UScriptStruct* Struct)
		{
			return Struct == FSoftObjectPath::StaticStruct() || Struct == FSoftClassPath::StaticStruct();
		}

		enum class EReferenceKind : uint8 { None, Object, SoftObject, Struct, Array, Set, Map };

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
				UObject* After = Visitor.VisitObject(Before);
				if (After == Before) { return false; }
				ObjectProperty->SetObjectPropertyValue(Value, After);
				return true;
			}
			case EReferenceKind::SoftObject:
			{
				FSoftObjectPtr& Soft = *static_cast<FSoftObjectPtr*>(Value);
				FSoftObjectPath Path = Soft.ToSoftObjectPath();
				const FString Before = Path.ToString();
				Visitor.VisitSoftPath(Path);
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
					bChanged |= VisitValue(ArrayProperty->Inner, Ops.GetElement(Value, Index), Visitor);
				}
				return bChanged;
			}
			case EReferenceKind::Set:
			{
				const FSetProperty* SetProperty = static_cast<const FSetProperty*>(Property);
				bool bChanged = false;
				SetProperty->GetSetOps().ForEach(Value, [&](void* Element) { bChanged |= VisitValue(SetProperty->ElementProp, Element, Visitor); });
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
		for (const FProperty* Property : Struct->GetOwnProperties())
		{
			// Most properties hold no reference: their value is not even looked up.
			const EReferenceKind Kind = Classify(Property);
			if (Kind == EReferenceKind::None) { continue; }
			bChanged |= VisitValueOfKind(Kind, Property, Property->ContainerPtrToValuePtr<void>(Container), Visitor);
		}
		return bChanged;
	}

	bool VisitObjectReferences(UObject* Object, FReferenceVisitor& Visitor)
	{
		return Object && Object->GetClass() ? VisitReferences(Object->GetClass(), Object, Visitor) : false;
	}
}
