#include "UObject/ReferenceWalk.h"

#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UnrealType.h"

namespace UE::CoreUObject::Private
{
	namespace
	{
		bool IsSoftPathStruct(const UScriptStruct* Struct)
		{
			return Struct == FSoftObjectPath::StaticStruct() || Struct == FSoftClassPath::StaticStruct();
		}

		bool VisitValue(const FProperty* Property, void* Value, FReferenceVisitor& Visitor)
		{
			if (const FObjectProperty* ObjectProperty = dynamic_cast<const FObjectProperty*>(Property))
			{
				UObject* Before = ObjectProperty->GetObjectPropertyValue(Value);
				UObject* After = Visitor.VisitObject(Before);
				if (After == Before) { return false; }
				ObjectProperty->SetObjectPropertyValue(Value, After);
				return true;
			}
			if (dynamic_cast<const FSoftObjectProperty*>(Property))
			{
				FSoftObjectPtr& Soft = *static_cast<FSoftObjectPtr*>(Value);
				FSoftObjectPath Path = Soft.ToSoftObjectPath();
				const FString Before = Path.ToString();
				Visitor.VisitSoftPath(Path);
				if (Path.ToString().Equals(Before, ESearchCase::CaseSensitive)) { return false; }
				Soft.SetPath(Path);
				return true;
			}
			if (const FStructProperty* StructProperty = dynamic_cast<const FStructProperty*>(Property))
			{
				if (IsSoftPathStruct(StructProperty->GetStruct()))
				{
					FSoftObjectPath& Path = *static_cast<FSoftObjectPath*>(Value);
					const FString Before = Path.ToString();
					Visitor.VisitSoftPath(Path);
					return !Path.ToString().Equals(Before, ESearchCase::CaseSensitive);
				}
				return VisitReferences(StructProperty->GetStruct(), Value, Visitor);
			}
			if (const FArrayProperty* ArrayProperty = dynamic_cast<const FArrayProperty*>(Property))
			{
				const UE::CoreUObject::FScriptArrayOps& Ops = ArrayProperty->GetArrayOps();
				bool bChanged = false;
				for (int32 Index = 0; Index < Ops.Num(Value); ++Index)
				{
					bChanged |= VisitValue(ArrayProperty->Inner, Ops.GetElement(Value, Index), Visitor);
				}
				return bChanged;
			}
			if (const FSetProperty* SetProperty = dynamic_cast<const FSetProperty*>(Property))
			{
				bool bChanged = false;
				SetProperty->GetSetOps().ForEach(Value, [&](void* Element) { bChanged |= VisitValue(SetProperty->ElementProp, Element, Visitor); });
				if (bChanged) { SetProperty->GetSetOps().Rehash(Value); }
				return bChanged;
			}
			if (const FMapProperty* MapProperty = dynamic_cast<const FMapProperty*>(Property))
			{
				bool bKeysChanged = false;
				bool bValuesChanged = false;
				MapProperty->GetMapOps().ForEach(Value, [&](void* Key, void* MapValue) {
					bKeysChanged |= VisitValue(MapProperty->KeyProp, Key, Visitor);
					bValuesChanged |= VisitValue(MapProperty->ValueProp, MapValue, Visitor);
				});
				if (bKeysChanged) { MapProperty->GetMapOps().Rehash(Value); }
				return bKeysChanged || bValuesChanged;
			}
			return false;
		}
	}

	bool VisitReferences(const UStruct* Struct, void* Container, FReferenceVisitor& Visitor)
	{
		bool bChanged = false;
		for (const FProperty* Property : Struct->GetProperties())
		{
			bChanged |= VisitValue(Property, Property->ContainerPtrToValuePtr<void>(Container), Visitor);
		}
		return bChanged;
	}

	bool VisitObjectReferences(UObject* Object, FReferenceVisitor& Visitor)
	{
		return Object && Object->GetClass() ? VisitReferences(Object->GetClass(), Object, Visitor) : false;
	}
}
