// Dynamic delegates. Without the reflection system they are plain delegates whose dynamic
// bindings (BindDynamic, AddDynamic) take an object and a member function, and are remembered by
// that pair so RemoveDynamic and IsAlreadyBound can find them.
#pragma once

#include <cstring>
#include "Delegates/MulticastDelegateBase.h"

namespace UE::Delegates::Private
{
	/** An object and a member function, compared by value. */
	struct FDynamicBindingKey
	{
		// The address is only compared in this struct, never dereferenced.
		const void* Object = nullptr;
		// Zero-filled, because equality compares all 16 bytes: an 8-byte method pointer leaves the
		// last 8 at zero, so two keys made from it still match.
		uint8 Method[16] = {};

		// Copies the method pointer's bytes, so pointers of different classes and signatures fit
		// one key type without a template parameter.
		template <typename MethodType>
		static FDynamicBindingKey Make(const void* Object, MethodType Method)
		{
			static_assert(sizeof(MethodType) <= sizeof(FDynamicBindingKey::Method), "member function pointer too large");
			FDynamicBindingKey Key;
			Key.Object = Object;
			std::memcpy(Key.Method, &Method, sizeof(MethodType));
			return Key;
		}
		bool operator==(const FDynamicBindingKey& Other) const
		{
			return Object == Other.Object && std::memcmp(Method, Other.Method, sizeof(Method)) == 0;
		}
	};
}

// Declared without a body, so only function signatures, matched by the specialisation below,
// compile.
template <typename DelegateSignature>
class TDynamicDelegate;

template <typename RetType, typename... ParamTypes>
class TDynamicDelegate<RetType(ParamTypes...)> : public TDelegate<RetType(ParamTypes...)>
{
	using Super = TDelegate<RetType(ParamTypes...)>;

public:
	TDynamicDelegate() = default;
	// Implicit, so a plain delegate can be passed where a dynamic one is expected.
	TDynamicDelegate(const Super& Other) : Super(Other) {}

	template <typename UserClass, typename MethodType>
	void Internal_BindDynamic(UserClass* Object, MethodType Method) { this->BindUObject(Object, Method); }
};

template <typename DelegateSignature>
class TDynamicMulticastDelegate;

// Keeps a record of key and handle beside the base's own list, since the base finds bindings by
// handle or object, not by method.
template <typename... ParamTypes>
class TDynamicMulticastDelegate<void(ParamTypes...)> : public TMulticastDelegate<void(ParamTypes...)>
{
	using FKey = UE::Delegates::Private::FDynamicBindingKey;

public:
	template <typename UserClass, typename MethodType>
	void Internal_AddDynamic(UserClass* Object, MethodType Method)
	{
		// Without this, a pair removed through RemoveAll and then added again would leave its old
		// record in front, and Internal_RemoveDynamic would stop there and miss the live binding.
		Prune();
		// Duplicates are allowed: adding the same pair twice makes two records with different
		// handles, and a broadcast calls the method twice.
		Bindings.Add({FKey::Make(Object, Method), this->AddUObject(Object, Method)});
	}

	template <typename UserClass, typename MethodType>
	void Internal_AddUniqueDynamic(UserClass* Object, MethodType Method)
	{
		if (!Internal_IsAlreadyBound(Object, Method)) { Internal_AddDynamic(Object, Method); }
	}

	// Removes one binding per call, the oldest record of the pair; does nothing when there is no
	// match.
	template <typename UserClass, typename MethodType>
	void Internal_RemoveDynamic(UserClass* Object, MethodType Method)
	{
		const FKey Key = FKey::Make(Object, Method);
		for (int32 Index = 0; Index < Bindings.Num(); ++Index)
		{
			if (Bindings[Index].Key == Key)
			{
				// Must come before RemoveAt, which discards the record holding the handle.
				this->Remove(Bindings[Index].Handle);
				Bindings.RemoveAt(Index);
				return;
			}
		}
	}

	template <typename UserClass, typename MethodType>
	bool Internal_IsAlreadyBound(UserClass* Object, MethodType Method) const
	{
		const FKey Key = FKey::Make(Object, Method);
		for (const FBinding& Binding : Bindings)
		{
			// A matching key is not enough, as the record can outlast a binding removed by handle.
			if (Binding.Key == Key && this->HasHandle(Binding.Handle)) { return true; }
		}
		return false;
	}

private:
	struct FBinding
	{
		FKey Key;
		FDelegateHandle Handle;
	};

	/** Forgets bindings removed by other means (Remove, RemoveAll, Clear). */
	void Prune()
	{
		Bindings.RemoveAll([this](const FBinding& Binding) { return !this->HasHandle(Binding.Handle); });
	}

	TArray<FBinding> Bindings;
};

// Macros ignore scope: any later two-argument call with one of these names is rewritten, whatever
// object it is made on.
#define BindDynamic(UserObject, FuncName) Internal_BindDynamic(UserObject, FuncName)
#define AddDynamic(UserObject, FuncName) Internal_AddDynamic(UserObject, FuncName)
#define AddUniqueDynamic(UserObject, FuncName) Internal_AddUniqueDynamic(UserObject, FuncName)
#define RemoveDynamic(UserObject, FuncName) Internal_RemoveDynamic(UserObject, FuncName)
#define IsAlreadyBound(UserObject, FuncName) Internal_IsAlreadyBound(UserObject, FuncName)
