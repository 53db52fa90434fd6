// The kinds of binding a delegate can hold: a functor, a raw object's method, a shared object's
// method or functor (held weakly), an engine object's method or functor (held weakly). Each call
// appends the binding's payload values after the caller's arguments.
#pragma once

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include "Delegates/IDelegateInstance.h"
#include "Delegates/DelegateObjectTraits.h"
#include "Templates/SharedPointer.h"
#include "Misc/AssertionMacros.h"
#include "Containers/UnrealString.h"

namespace UE::Delegates::Private
{
	template <typename RetType, typename... ParamTypes>
	class TDelegateInstance
	{
	public:
		TDelegateInstance() : Handle(FDelegateHandle::GenerateNewHandle) {}
		virtual ~TDelegateInstance() = default;

		virtual std::unique_ptr<TDelegateInstance> Clone() const = 0;
		/** False once the bound object is gone. */
		virtual bool IsSafeToExecute() const = 0;
		/** Calls the binding; the bound object must still exist. */
		virtual RetType Execute(ParamTypes... Params) const = 0;
		/** Calls the binding when its object still exists, keeping it alive for the call. */
		virtual bool ExecuteIfSafe(ParamTypes... Params) const = 0;
		/** The bound object, for RemoveAll and IsBoundToObject; null for free functors. */
		virtual const void* GetObject() const { return nullptr; }

		FDelegateHandle GetHandle() const { return Handle; }

	protected:
		TDelegateInstance(const TDelegateInstance& Other) = default;

	private:
		FDelegateHandle Handle;
	};

	/** The shared body: a callable taking (Target..., caller's arguments..., payload...). */
	template <typename Derived, typename RetType, typename... ParamTypes>
	class TDelegateInstanceCommon : public TDelegateInstance<RetType, ParamTypes...>
	{
		using Super = TDelegateInstance<RetType, ParamTypes...>;

	public:
		std::unique_ptr<Super> Clone() const override
		{
			if constexpr (std::is_copy_constructible_v<Derived>)
			{
				return std::unique_ptr<Super>(new Derived(static_cast<const Derived&>(*this)));
			}
			else
			{
				checkf(false, TEXT("A delegate bound to a move-only functor cannot be copied"));
				return nullptr;
			}
		}

		RetType Execute(ParamTypes... Params) const override
		{
			const Derived& Self = static_cast<const Derived&>(*this);
			auto Target = Self.PinTarget();
			checkf(Self.IsPinned(Target), TEXT("A delegate was executed after its object was destroyed"));
			return Self.Call(Target, Forward<ParamTypes>(Params)...);
		}

		bool ExecuteIfSafe(ParamTypes... Params) const override
		{
			const Derived& Self = static_cast<const Derived&>(*this);
			auto Target = Self.PinTarget();
			if (!Self.IsPinned(Target)) { return false; }
			(void)Self.Call(Target, Forward<ParamTypes>(Params)...);
			return true;
		}

		bool IsSafeToExecute() const override
		{
			const Derived& Self = static_cast<const Derived&>(*this);
			return Self.IsPinned(Self.PinTarget());
		}
	};

	/** Calls Callable(Args..., payload...) as RetType (a void delegate drops a result). Most
	 *  bindings carry no payload: they call straight, without unpacking an empty tuple. */
	template <typename RetType, typename CallableType, typename PayloadTuple, typename... ArgTypes>
	RetType InvokeWithPayload(CallableType& Callable, PayloadTuple& Payload, ArgTypes&&... Args)
	{
		if constexpr (std::tuple_size_v<PayloadTuple> == 0)
		{
			if constexpr (std::is_void_v<RetType>) { std::invoke(Callable, Forward<ArgTypes>(Args)...); }
			else { return std::invoke(Callable, Forward<ArgTypes>(Args)...); }
		}
		else
		{
			return std::apply([&](auto&... Vars) -> RetType
				{
					if constexpr (std::is_void_v<RetType>) { std::invoke(Callable, Forward<ArgTypes>(Args)..., Vars...); }
					else { return std::invoke(Callable, Forward<ArgTypes>(Args)..., Vars...); }
				}, Payload);
		}
	}

	/** A lambda, functor or free function. */
	template <typename FunctorType, typename PayloadTuple, typename RetType, typename... ParamTypes>
	class TFunctorInstance final
		: public TDelegateInstanceCommon<TFunctorInstance<FunctorType, PayloadTuple, RetType, ParamTypes...>, RetType, ParamTypes...>
	{
	public:
		template <typename F, typename... VarTypes>
		explicit TFunctorInstance(F&& InFunctor, VarTypes&&... Vars) : Functor(Forward<F>(InFunctor)), Payload(Forward<VarTypes>(Vars)...) {}

		bool PinTarget() const { return true; }
		bool IsPinned(bool) const { return true; }
		RetType Call(bool, ParamTypes... Params) const
		{
			return InvokeWithPayload<RetType>(Functor, Payload, Forward<ParamTypes>(Params)...);
		}

	private:
		mutable FunctorType Functor;
		mutable PayloadTuple Payload;
	};

	/** A method of an object the caller keeps alive. */
	template <typename UserClass, typename MethodType, typename PayloadTuple, typename RetType, typename... ParamTypes>
	class TRawMethodInstance final
		: public TDelegateInstanceCommon<TRawMethodInstance<UserClass, MethodType, PayloadTuple, RetType, ParamTypes...>, RetType, ParamTypes...>
	{
	public:
		template <typename... VarTypes>
		TRawMethodInstance(UserClass* InObject, MethodType InMethod, VarTypes&&... Vars)
			: Object(InObject), Method(InMethod), Payload(Forward<VarTypes>(Vars)...)
		{
			check(Object != nullptr && Method != nullptr);
		}

		UserClass* PinTarget() const { return Object; }
		bool IsPinned(UserClass* Target) const { return Target != nullptr; }
		RetType Call(UserClass* Target, ParamTypes... Params) const
		{
			return InvokeWithPayload<RetType>(Method, Payload, Target, Forward<ParamTypes>(Params)...);
		}
		const void* GetObject() const override { return Object; }

	private:
		UserClass* Object;
		MethodType Method;
		mutable PayloadTuple Payload;
	};

	/** A method of an object in a shared pointer, held weakly: not called once the object is gone. */
	template <typename UserClass, ESPMode Mode, typename MethodType, typename PayloadTuple, typename RetType, typename... ParamTypes>
	class TSPMethodInstance final
		: public TDelegateInstanceCommon<TSPMethodInstance<UserClass, Mode, MethodType, PayloadTuple, RetType, ParamTypes...>, RetType, ParamTypes...>
	{
	public:
		template <typename... VarTypes>
		TSPMethodInstance(const TSharedRef<UserClass, Mode>& InObject, MethodType InMethod, VarTypes&&... Vars)
			: Weak(InObject), RawObject(&InObject.Get()), Method(InMethod), Payload(Forward<VarTypes>(Vars)...)
		{
			check(Method != nullptr);
		}

		TSharedPtr<UserClass, Mode> PinTarget() const { return Weak.Pin(); }
		bool IsPinned(const TSharedPtr<UserClass, Mode>& Target) const { return Target.IsValid(); }
		RetType Call(const TSharedPtr<UserClass, Mode>& Target, ParamTypes... Params) const
		{
			return InvokeWithPayload<RetType>(Method, Payload, Target.Get(), Forward<ParamTypes>(Params)...);
		}
		const void* GetObject() const override { return RawObject; }

	private:
		TWeakPtr<UserClass, Mode> Weak;
		const void* RawObject;
		MethodType Method;
		mutable PayloadTuple Payload;
	};

	/** A functor that runs only while an object in a shared pointer exists. */
	template <typename UserClass, ESPMode Mode, typename FunctorType, typename PayloadTuple, typename RetType, typename... ParamTypes>
	class TSPLambdaInstance final
		: public TDelegateInstanceCommon<TSPLambdaInstance<UserClass, Mode, FunctorType, PayloadTuple, RetType, ParamTypes...>, RetType, ParamTypes...>
	{
	public:
		template <typename F, typename... VarTypes>
		TSPLambdaInstance(const TSharedRef<UserClass, Mode>& InObject, F&& InFunctor, VarTypes&&... Vars)
			: Weak(InObject), RawObject(&InObject.Get()), Functor(Forward<F>(InFunctor)), Payload(Forward<VarTypes>(Vars)...) {}

		TSharedPtr<UserClass, Mode> PinTarget() const { return Weak.Pin(); }
		bool IsPinned(const TSharedPtr<UserClass, Mode>& Target) const { return Target.IsValid(); }
		RetType Call(const TSharedPtr<UserClass, Mode>&, ParamTypes... Params) const
		{
			return InvokeWithPayload<RetType>(Functor, Payload, Forward<ParamTypes>(Params)...);
		}
		const void* GetObject() const override { return RawObject; }

	private:
		TWeakPtr<UserClass, Mode> Weak;
		const void* RawObject;
		mutable FunctorType Functor;
		mutable PayloadTuple Payload;
	};

	/** A method of an engine object, held as the object module holds weak references. */
	template <typename UserClass, typename MethodType, typename PayloadTuple, typename RetType, typename... ParamTypes>
	class TWeakObjectMethodInstance final
		: public TDelegateInstanceCommon<TWeakObjectMethodInstance<UserClass, MethodType, PayloadTuple, RetType, ParamTypes...>, RetType, ParamTypes...>
	{
		using FTraits = UE::Delegates::TWeakObjectTraits<UserClass>;

	public:
		template <typename... VarTypes>
		TWeakObjectMethodInstance(UserClass* InObject, MethodType InMethod, VarTypes&&... Vars)
			: Weak(FTraits::MakeWeak(InObject)), RawObject(InObject), Method(InMethod), Payload(Forward<VarTypes>(Vars)...)
		{
			check(InObject != nullptr && Method != nullptr);
		}

		UserClass* PinTarget() const { return FTraits::Pin(Weak); }
		bool IsPinned(UserClass* Target) const { return Target != nullptr; }
		RetType Call(UserClass* Target, ParamTypes... Params) const
		{
			return InvokeWithPayload<RetType>(Method, Payload, Target, Forward<ParamTypes>(Params)...);
		}
		const void* GetObject() const override { return RawObject; }

	private:
		typename FTraits::FWeak Weak;
		const void* RawObject;
		MethodType Method;
		mutable PayloadTuple Payload;
	};

	/** A functor that runs only while an engine object exists. */
	template <typename UserClass, typename FunctorType, typename PayloadTuple, typename RetType, typename... ParamTypes>
	class TWeakLambdaInstance final
		: public TDelegateInstanceCommon<TWeakLambdaInstance<UserClass, FunctorType, PayloadTuple, RetType, ParamTypes...>, RetType, ParamTypes...>
	{
		using FTraits = UE::Delegates::TWeakObjectTraits<UserClass>;

	public:
		template <typename F, typename... VarTypes>
		TWeakLambdaInstance(UserClass* InObject, F&& InFunctor, VarTypes&&... Vars)
			: Weak(FTraits::MakeWeak(InObject)), RawObject(InObject), Functor(Forward<F>(InFunctor)), Payload(Forward<VarTypes>(Vars)...) {}

		UserClass* PinTarget() const { return FTraits::Pin(Weak); }
		bool IsPinned(UserClass* Target) const { return Target != nullptr; }
		RetType Call(UserClass*, ParamTypes... Params) const
		{
			return InvokeWithPayload<RetType>(Functor, Payload, Forward<ParamTypes>(Params)...);
		}
		const void* GetObject() const override { return RawObject; }

	private:
		typename FTraits::FWeak Weak;
		const void* RawObject;
		mutable FunctorType Functor;
		mutable PayloadTuple Payload;
	};
}
