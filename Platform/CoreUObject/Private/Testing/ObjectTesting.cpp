/*
 * Lets tests act on live objects as an editor would: edit one property, destroy a class's default
 * object, or unload packages. An edit turns a dotted path into steps, walks the reflection data
 * from the object's class to a leaf value, then imports the text, clamps it, notifies the object
 * and saves if asked.
 */
#include "Testing/ObjectTesting.h"

#include "Packages/InMemoryPackages.h"
#include "UObject/ClassDefaultObjects.h"
#include "UObject/Package.h"
#include "UObject/UObjectHash.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"

namespace
{
	struct FPathStep
	{
		FString Name;
		int32 Index = INDEX_NONE;
	};

	// Splits "Items[2].Size" into ("Items", 2) and ("Size", INDEX_NONE). Empty parts are kept by
	// the split so that "A..B" is refused rather than read as "A.B".
	bool ParsePath(const FString& Path, TArray<FPathStep>& OutSteps)
	{
		TArray<FString> Parts;
		Path.ParseIntoArray(Parts, TEXT("."), false);
		for (const FString& Part : Parts)
		{
			FPathStep Step;
			int32 Open = INDEX_NONE;
			if (Part.FindChar(TEXT('['), Open))
			{
				if (!Part.EndsWith(TEXT("]"))) { return false; }
				// For "Items[12]" Open is 5 and the length 9, so this takes 2 characters from
				// position 6: "12".
				const FString IndexText = Part.Mid(Open + 1, Part.Len() - Open - 2);
				if (!LexTryParseString(Step.Index, *IndexText) || Step.Index < 0) { return false; }
				Step.Name = Part.Left(Open);
			}
			else
			{
				Step.Name = Part;
			}
			if (Step.Name.IsEmpty()) { return false; }
			OutSteps.Add(Step);
		}
		return OutSteps.Num() > 0;
	}

	/** Keeps a number inside the range its metadata gives, as the details view's spin boxes do. */
	void Clamp(const FProperty* Property, void* Value)
	{
		const FNumericProperty* Numeric = dynamic_cast<const FNumericProperty*>(Property);
		if (!Numeric) { return; }
		double Min = 0.0, Max = 0.0;
		// A limit counts only if its metadata exists and parses as a number; otherwise that side
		// stays open.
		const bool bHasMin = Property->HasMetaData(TEXT("ClampMin")) && LexTryParseString(Min, *Property->GetMetaData(TEXT("ClampMin")));
		const bool bHasMax = Property->HasMetaData(TEXT("ClampMax")) && LexTryParseString(Max, *Property->GetMetaData(TEXT("ClampMax")));
		if (Numeric->IsFloatingPoint())
		{
			double Current = Numeric->GetFloatingPointPropertyValue(Value);
			if (bHasMin && Current < Min) { Current = Min; }
			if (bHasMax && Current > Max) { Current = Max; }
			Numeric->SetFloatingPointPropertyValue(Value, Current);
			return;
		}
		int64 Current = Numeric->GetSignedIntPropertyValue(Value);
		if (bHasMin && (double)Current < Min) { Current = (int64)Min; }
		if (bHasMax && (double)Current > Max) { Current = (int64)Max; }
		Numeric->SetIntPropertyValue(Value, Current);
	}
}

namespace UE::Testing
{
	bool SimulatePropertyEdit(UObject* Object, const FString& PropertyPath, const FString& ValueText, EEditSave Save)
	{
		TArray<FPathStep> Steps;
		if (!Object || !ParsePath(PropertyPath, Steps)) { return false; }

		const UStruct* Struct = Object->GetClass();
		void* Container = Object;
		FProperty* MemberProperty = nullptr;
		FProperty* Leaf = nullptr;
		void* LeafValue = nullptr;
		for (int32 StepIndex = 0; StepIndex < Steps.Num(); ++StepIndex)
		{
			FProperty* Property = Struct ? Struct->FindPropertyByName(FName(*Steps[StepIndex].Name)) : nullptr;
			if (!Property) { return false; }
			// Stays at the first step while Leaf moves on: for "Box.Min.X" the object is told that
			// X changed inside its member Box.
			if (!MemberProperty) { MemberProperty = Property; }
			void* Value = Property->ContainerPtrToValuePtr<void>(Container);
			if (Steps[StepIndex].Index != INDEX_NONE)
			{
				const FArrayProperty* Array = dynamic_cast<const FArrayProperty*>(Property);
				// ParsePath has already refused negative indices, so only the upper bound is
				// checked here.
				if (!Array || Steps[StepIndex].Index >= Array->GetArrayOps().Num(Value)) { return false; }
				Value = Array->GetArrayOps().GetElement(Value, Steps[StepIndex].Index);
				// From here the step stands for one element, so the import, the clamp or the next
				// step works on that element and not on the array.
				Property = Array->Inner;
			}
			Leaf = Property;
			LeafValue = Value;
			if (StepIndex + 1 < Steps.Num())
			{
				const FStructProperty* StructProperty = dynamic_cast<const FStructProperty*>(Property);
				// Only structs can be stepped into; a path that goes on through an object
				// reference or a plain value fails.
				if (!StructProperty) { return false; }
				Struct = StructProperty->GetStruct();
				Container = Value;
			}
		}

		// Reached only once the whole path is resolved, so a wrong path returns false without
		// notifying the object.
		Object->PreEditChange(MemberProperty);
		if (!Leaf->ImportText_Direct(*ValueText, LeafValue, Object, PPF_None)) { return false; }
		// Clamped before the event, so PostEditChangeProperty sees the value that will stay.
		Clamp(Leaf, LeafValue);

		FPropertyChangedEvent Event(Leaf, EPropertyChangeType::ValueSet);
		Event.SetActiveMemberProperty(MemberProperty);
		Object->PostEditChangeProperty(Event);

		if (Save == EEditSave::AsSettingsEditor)
		{
			// The default-config flag is tested first, so a class with both flags updates only its
			// default file. A class with neither saves nothing, and the edit still succeeds.
			if (Object->GetClass()->HasAnyClassFlags(CLASS_DefaultConfig)) { Object->TryUpdateDefaultConfigFile(); }
			else if (Object->GetClass()->HasAnyClassFlags(CLASS_Config)) { Object->SaveConfig(); }
		}
		return true;
	}

	void RecreateDefaultObject(UClass* Class)
	{
		if (Class) { FClassDefaultObjects::Destroy(Class); }
	}
}

namespace UE::Testing
{
	void UnloadPackages(const TArray<UPackage*>& Packages)
	{
		// An empty list means every package except the transient one.
		TArray<UPackage*> Doomed = Packages;
		if (Doomed.Num() == 0)
		{
			TArray<UObject*> All;
			GetObjectsOfClass(UPackage::StaticClass(), All);
			for (UObject* Object : All)
			{
				if (Object != GetTransientPackage()) { Doomed.Add(static_cast<UPackage*>(Object)); }
			}
		}
		for (UPackage* Package : Doomed)
		{
			if (!Package) { continue; }
			TArray<UObject*> Inside;
			GetObjectsWithPackage(Package, Inside);
			// Contents are marked along with their package, and a single collection after the loop
			// handles all packages together.
			for (UObject* Object : Inside) { Object->MarkAsGarbage(); }
			Package->MarkAsGarbage();
		}
		CollectGarbage();
	}

	void ResetInMemoryPackages()
	{
		for (const FString& Name : FInMemoryPackages::Get().GetPackageNames()) { FInMemoryPackages::Get().RemoveDocument(Name); }
	}
}
