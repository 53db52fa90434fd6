// TDelegate: a single-cast delegate. It holds at most one binding; copies hold copies of it
// (with the same handle).
#pragma once

#include <memory>
#include <tuple>
#include <type_traits>
#include "Delegates/DelegateInstances.h"

struct FDefaultDelegateUserPolicy {};
struct FDefaultTSDelegateUserPolicy {};

template <typename DelegateSignature, typename UserPolicy = FDefaultDelegateUserPolicy>
class TDelegate;

template <typename RetType, typename... ParamTypes, typename UserPolicy>
class TDelegate<RetType(ParamTypes...), UserPolicy>
{
	using FInstance = UE::Delegates::Private::TDelegateInstance<RetType, ParamTypes...>;
	template <typename... VarTypes>
	using TPayload = std::tuple<std::decay_t<VarTypes>...>;

public:
	using RetValType = RetType;
	using TFuncType = RetType(ParamTypes...);

	TDelegate() = default;
	TDelegate(std::nullptr_t) {}
	TDelegate(const TDelegate& Other) : Instance(Other.Instance ? Other.Instance->Clone() : nullptr) {}
	TDelegate(TDelegate&& Other) noexcept = default;
	TDelegate& operator=(const TDelegate& Other)
	{
		if (this != &Other) { Instance = Other.Instance ? Other.Instance->Clone() : nullptr; }
		return *this;
	}
	TDelegate& operator=(TDelegate&& Other) noexcept = default;

	/** A functor (usually a lambda); payload values are appended to each call's arguments. */
	template <typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateLambda(FunctorType&& Functor, VarTypes&&... Vars)
	{
		using FImpl = UE::Delegates::Private::TFunctorInstance<std::decay_t<FunctorType>, TPayload<VarTypes...>, RetType, ParamTypes...>;
		return MakeBinding<FImpl>(Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
	}

	/** A free function. */
	template <typename FunctionType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateStatic(FunctionType Function, VarTypes&&... Vars)
	{
		check(Function != nullptr);
		using FImpl = UE::Delegates::Private::TFunctorInstance<FunctionType, TPayload<VarTypes...>, RetType, ParamTypes...>;
		return MakeBinding<FImpl>(Function, Forward<VarTypes>(Vars)...);
	}

	/** A method of an object the caller keeps alive for as long as the binding. */
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateRaw(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		using FImpl = UE::Delegates::Private::TRawMethodInstance<UserClass, MethodType, TPayload<VarTypes...>, RetType, ParamTypes...>;
		return MakeBinding<FImpl>(Object, Method, Forward<VarTypes>(Vars)...);
	}

	/** A method of a shared object, held weakly: never called once the object is gone. */
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedRef<UserClass, Mode>& Object, MethodType Method, VarTypes&&... Vars)
	{
		using FImpl = UE::Delegates::Private::TSPMethodInstance<UserClass, Mode, MethodType, TPayload<VarTypes...>, RetType, ParamTypes...>;
		return MakeBinding<FImpl>(Object, Method, Forward<VarTypes>(Vars)...);
	}
	template <typename UserClass, ESPMode Mode, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(const TSharedPtr<UserClass, Mode>& Object, MethodType Method, VarTypes&&... Vars)
	{
		return CreateSP(Object.ToSharedRef(), Method, Forward<VarTypes>(Vars)...);
	}
	/** For an object that derives from TSharedFromThis and already lives in a shared pointer. */
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSP(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		check(Object != nullptr);
		return CreateSP(StaticCastSharedRef<UserClass>(Object->AsShared()), Method, Forward<VarTypes>(Vars)...);
	}
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateThreadSafeSP(UserClass&& Object, MethodType Method, VarTypes&&... Vars)
	{
		return CreateSP(Forward<UserClass>(Object), Method, Forward<VarTypes>(Vars)...);
	}

	/** A functor that runs only while the shared object exists. */
	template <typename UserClass, ESPMode Mode, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSPLambda(const TSharedRef<UserClass, Mode>& Object, FunctorType&& Functor, VarTypes&&... Vars)
	{
		using FImpl = UE::Delegates::Private::TSPLambdaInstance<UserClass, Mode, std::decay_t<FunctorType>, TPayload<VarTypes...>, RetType, ParamTypes...>;
		return MakeBinding<FImpl>(Object, Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
	}
	template <typename UserClass, ESPMode Mode, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSPLambda(const TSharedPtr<UserClass, Mode>& Object, FunctorType&& Functor, VarTypes&&... Vars)
	{
		return CreateSPLambda(Object.ToSharedRef(), Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
	}
	template <typename UserClass, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateSPLambda(UserClass* Object, FunctorType&& Functor, VarTypes&&... Vars)
	{
		check(Object != nullptr);
		return CreateSPLambda(StaticCastSharedRef<UserClass>(Object->AsShared()), Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
	}

	/** A method of an engine object, held weakly. */
	template <typename UserClass, typename MethodType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateUObject(UserClass* Object, MethodType Method, VarTypes&&... Vars)
	{
		using FImpl = UE::Delegates::Private::TWeakObjectMethodInstance<UserClass, MethodType, TPayload<VarTypes...>, RetType, ParamTypes...>;
		return MakeBinding<FImpl>(Object, Method, Forward<VarTypes>(Vars)...);
	}

	/** A functor that runs only while the engine object exists. */
	template <typename UserClass, typename FunctorType, typename... VarTypes>
	[[nodiscard]] static TDelegate CreateWeakLambda(UserClass* Object, FunctorType&& Functor, VarTypes&&... Vars)
	{
		using FImpl = UE::Delegates::Private::TWeakLambdaInstance<UserClass, std::decay_t<FunctorType>, TPayload<VarTypes...>, RetType, ParamTypes...>;
		return MakeBinding<FImpl>(Object, Forward<FunctorType>(Functor), Forward<VarTypes>(Vars)...);
	}

	template <typename... ArgTypes> void BindLambda(ArgTypes&&... Args) { *this = CreateLambda(Forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes> void BindStatic(ArgTypes&&... Args) { *this = CreateStatic(Forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes> void BindRaw(ArgTypes&&... Args) { *this = CreateRaw(Forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes> void BindSP(ArgTypes&&... Args) { *this = CreateSP(Forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes> void BindThreadSafeSP(ArgTypes&&... Args) { *this = CreateSP(Forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes> void BindSPLambda(ArgTypes&&... Args) { *this = CreateSPLambda(Forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes> void BindUObject(ArgTypes&&... Args) { *this = CreateUObject(Forward<ArgTypes>(Args)...); }
	template <typename... ArgTypes> void BindWeakLambda(ArgTypes&&... Args) { *this = CreateWeakLambda(Forward<ArgTypes>(Args)...); }

	/** Bound, and its object (if any) still exists. */
	bool IsBound() const { return Instance && Instance->IsSafeToExecute(); }
	bool IsBoundToObject(const void* Object) const { return Object && Instance && Instance->GetObject() == Object; }
	void Unbind() { Instance.reset(); }
	FDelegateHandle GetHandle() const { return Instance ? Instance->GetHandle() : FDelegateHandle(); }

	/** Calls the binding; calling an unbound delegate is a programming error. */
	RetType Execute(ParamTypes... Params) const
	{
		checkf(Instance != nullptr, TEXT("An unbound delegate was executed"));
		return Instance->Execute(Forward<ParamTypes>(Params)...);
	}

	/** Calls the binding when it is bound and its object still exists; true when it ran. */
	template <typename R = RetType, std::enable_if_t<std::is_void_v<R>, int> = 0>
	bool ExecuteIfBound(ParamTypes... Params) const
	{
		return Instance && Instance->ExecuteIfSafe(Forward<ParamTypes>(Params)...);
	}

private:
	explicit TDelegate(std::unique_ptr<FInstance>&& InInstance) : Instance(MoveTemp(InInstance)) {}
	/** Made straight behind the base pointer: a unique pointer of the binding's own type first
	 *  would instantiate one more class template for every lambda bound. */
	template <typename FImpl, typename... ArgTypes>
	static TDelegate MakeBinding(ArgTypes&&... Args)
	{
		return TDelegate(std::unique_ptr<FInstance>(new FImpl(Forward<ArgTypes>(Args)...)));
	}

	std::unique_ptr<FInstance> Instance;
};
