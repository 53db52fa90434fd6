// TFunction (copyable), TUniqueFunction (move-only) and TFunctionRef (non-owning).
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include "Templates/UnrealTemplate.h"
#include "Misc/AssertionMacros.h"

// Puts callables of differing types behind one call signature, with three kinds of ownership. The
// copyable wrapper delegates to std::function, the move-only one keeps its callable in a heap
// object behind a virtual call, and the reference keeps just an address and a function that
// restores the type. The two owning wrappers can be empty and check for it before calling; the
// reference has no empty state.
template <typename FuncType> class TFunction;
template <typename FuncType> class TUniqueFunction;
template <typename FuncType> class TFunctionRef;

template <typename Ret, typename... ParamTypes>
class TFunction<Ret(ParamTypes...)>
{
public:
	TFunction() = default;
	TFunction(std::nullptr_t) {}
	template <typename FunctorType,
		std::enable_if_t<!std::is_same_v<std::decay_t<FunctorType>, TFunction> && std::is_invocable_r_v<Ret, FunctorType&, ParamTypes...>, int> = 0>
	TFunction(FunctorType&& Functor) : Func(Forward<FunctorType>(Functor)) {}

	Ret operator()(ParamTypes... Params) const { check(Func); return Func(Forward<ParamTypes>(Params)...); }
	explicit operator bool() const { return static_cast<bool>(Func); }
	bool IsSet() const { return static_cast<bool>(Func); }
	void Reset() { Func = nullptr; }
	TFunction& operator=(std::nullptr_t) { Func = nullptr; return *this; }

private:
	std::function<Ret(ParamTypes...)> Func;
};

template <typename Ret, typename... ParamTypes>
class TUniqueFunction<Ret(ParamTypes...)>
{
	// Hides the functor's type, so the wrapper can hold and destroy it through one base pointer;
	// the virtual destructor makes that deletion correct.
	struct FCallable
	{
		virtual ~FCallable() = default;
		virtual Ret Call(ParamTypes... Params) = 0;
	};
	template <typename FunctorType>
	struct TCallable final : FCallable
	{
		explicit TCallable(FunctorType&& InFunctor) : Functor(MoveTemp(InFunctor)) {}
		explicit TCallable(const FunctorType& InFunctor) : Functor(InFunctor) {}
		Ret Call(ParamTypes... Params) override { return std::invoke(Functor, Forward<ParamTypes>(Params)...); }
		FunctorType Functor;
	};

public:
	TUniqueFunction() = default;
	TUniqueFunction(std::nullptr_t) {}
	template <typename FunctorType,
		std::enable_if_t<!std::is_same_v<std::decay_t<FunctorType>, TUniqueFunction> && std::is_invocable_r_v<Ret, std::decay_t<FunctorType>&, ParamTypes...>, int> = 0>
	TUniqueFunction(FunctorType&& Functor)
	{
		// A null function pointer leaves the wrapper empty, so IsSet answers false.
		if constexpr (std::is_pointer_v<std::decay_t<FunctorType>>)
		{
			if (!Functor) { return; }
		}
		Callable = std::make_unique<TCallable<std::decay_t<FunctorType>>>(Forward<FunctorType>(Functor));
	}
	TUniqueFunction(TUniqueFunction&&) noexcept = default;
	TUniqueFunction& operator=(TUniqueFunction&&) noexcept = default;
	TUniqueFunction(const TUniqueFunction&) = delete;
	TUniqueFunction& operator=(const TUniqueFunction&) = delete;

	// Const covers the owning pointer alone: the functor is called as non-const and may change its
	// own state.
	Ret operator()(ParamTypes... Params) const { check(Callable); return Callable->Call(Forward<ParamTypes>(Params)...); }
	explicit operator bool() const { return static_cast<bool>(Callable); }
	bool IsSet() const { return static_cast<bool>(Callable); }
	void Reset() { Callable.reset(); }
	TUniqueFunction& operator=(std::nullptr_t) { Callable.reset(); return *this; }

private:
	std::unique_ptr<FCallable> Callable;
};

template <typename Ret, typename... ParamTypes>
class TFunctionRef<Ret(ParamTypes...)>
{
public:
	// Nothing is copied, so the callable must outlive this object. A temporary lambda passed as an
	// argument lasts until the full call expression ends, but not beyond it.
	template <typename FunctorType,
		std::enable_if_t<!std::is_same_v<std::decay_t<FunctorType>, TFunctionRef> && std::is_invocable_r_v<Ret, FunctorType&, ParamTypes...>, int> = 0>
	TFunctionRef(FunctorType&& Functor)
		: Object((void*)std::addressof(Functor))
		, Invoker([](void* Obj, ParamTypes... Params) -> Ret
			{ return std::invoke(*static_cast<std::remove_reference_t<FunctorType>*>(Obj), Forward<ParamTypes>(Params)...); })
	{
	}

	Ret operator()(ParamTypes... Params) const { return Invoker(Object, Forward<ParamTypes>(Params)...); }

private:
	void* Object;
	// The lambda stored here captures nothing, so it converts to a plain function pointer and
	// needs Object passed back to it.
	Ret (*Invoker)(void*, ParamTypes...);
};
