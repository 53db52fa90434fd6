// TStrongObjectPtr: a pointer from outside the object graph (a widget, say) that keeps its object
// alive across garbage collection for as long as it points at it.
#pragma once

#include "CoreMinimal.h"
#include "Templates/UniquePtr.h"
#include "UObject/GCObject.h"

namespace UEStrongObjectPtr_Private
{
	/** The holder garbage collection asks; it lives apart so the pointer can move freely. */
	class FHolder : public FGCObject
	{
	public:
		explicit FHolder(UObject* InObject) : Object(InObject) {}
		virtual void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Object); }
		virtual FString GetReferencerName() const override { return TEXT("TStrongObjectPtr"); }
		UObject* Object = nullptr;
	};
}

template <typename ObjectType>
class TStrongObjectPtr
{
public:
	TStrongObjectPtr() = default;
	explicit TStrongObjectPtr(ObjectType* InObject) { Reset(InObject); }
	TStrongObjectPtr(const TStrongObjectPtr& Other) { Reset(Other.Get()); }
	TStrongObjectPtr(TStrongObjectPtr&& Other) = default;
	TStrongObjectPtr& operator=(const TStrongObjectPtr& Other)
	{
		if (this != &Other) { Reset(Other.Get()); }
		return *this;
	}
	TStrongObjectPtr& operator=(TStrongObjectPtr&& Other) = default;

	ObjectType* Get() const { return Holder ? static_cast<ObjectType*>(Holder->Object) : nullptr; }
	ObjectType* operator->() const { return Get(); }
	ObjectType& operator*() const { return *Get(); }
	bool IsValid() const { return Get() != nullptr; }
	explicit operator bool() const { return IsValid(); }

	void Reset(ObjectType* InObject = nullptr)
	{
		if (InObject == nullptr) { Holder.Reset(); }
		else if (Holder) { Holder->Object = (UObject*)InObject; }
		else { Holder = MakeUnique<UEStrongObjectPtr_Private::FHolder>((UObject*)InObject); }
	}

	bool operator==(const TStrongObjectPtr& Other) const { return Get() == Other.Get(); }

private:
	TUniquePtr<UEStrongObjectPtr_Private::FHolder> Holder;
};
