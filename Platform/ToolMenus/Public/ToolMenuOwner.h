// FToolMenuOwner: who added a menu's entries and sections, so they can all be removed together;
// FToolMenuOwnerScoped makes an owner the current one while it lives.
#pragma once

#include "CoreMinimal.h"

struct FToolMenuOwner
{
	FToolMenuOwner() = default;
	FToolMenuOwner(const void* InPointer) : Pointer(InPointer) {}
	FToolMenuOwner(FName InName) : Name(InName) {}

	bool IsSet() const { return Pointer != nullptr || !Name.IsNone(); }
	bool operator==(const FToolMenuOwner& Other) const { return Pointer == Other.Pointer && Name == Other.Name; }
	bool operator!=(const FToolMenuOwner& Other) const { return !(*this == Other); }

private:
	const void* Pointer = nullptr;
	FName Name;
};

struct TOOLMENUS_API FToolMenuOwnerScoped
{
	explicit FToolMenuOwnerScoped(const FToolMenuOwner& InOwner);
	~FToolMenuOwnerScoped();
	FToolMenuOwner GetOwner() const { return Owner; }

private:
	FToolMenuOwner Owner;
};
