// TAttribute: a value that is either fixed or read from a getter on every access, so a widget
// shows the current state of whatever it is bound to without being rebuilt.
#pragma once

#include <type_traits>
#include "Delegates/Delegate.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"

template <typename ObjectType>
class TAttribute
{
public:
	using FGetter = TDelegate<ObjectType()>;

	/** Unset: Get gives a default-made value, Get(Default) the default. */
	TAttribute() = default;

	/** A fixed value. */
	template <typename OtherType,
		std::enable_if_t<std::is_convertible_v<const OtherType&, ObjectType> && !std::is_same_v<std::decay_t<OtherType>, TAttribute>
			&& !std::is_same_v<std::decay_t<OtherType>, FGetter>, int> = 0>
	TAttribute(const OtherType& InValue) : Value(InValue), bIsSet(true)
	{
	}
	TAttribute(ObjectType&& InValue) : Value(MoveTemp(InValue)), bIsSet(true) {}

	/** Bound to a getter. */
	TAttribute(const FGetter& InGetter) : Getter(InGetter), bIsSet(true) {}

	/** Bound to a method of a shared object, held weakly. */
	template <typename SourceType, typename MethodType>
	TAttribute(TSharedRef<SourceType> InObject, MethodType InMethod)
		: Getter(FGetter::CreateSP(InObject, InMethod)), bIsSet(true)
	{
	}
	/** Bound to a method of an object that lives in a shared pointer (a widget's `this`). */
	template <typename SourceType, typename MethodType, std::enable_if_t<std::is_member_function_pointer_v<MethodType>, int> = 0>
	TAttribute(SourceType* InObject, MethodType InMethod)
		: Getter(FGetter::CreateSP(InObject, InMethod)), bIsSet(true)
	{
	}

	static TAttribute Create(const FGetter& InGetter) { return TAttribute(InGetter); }
	static TAttribute Create(TFunction<ObjectType()>&& InFunction)
	{
		return TAttribute(FGetter::CreateLambda([Function = MoveTemp(InFunction)]() { return Function(); }));
	}
	template <typename FunctorType>
	static TAttribute CreateLambda(FunctorType&& Functor) { return TAttribute(FGetter::CreateLambda(Forward<FunctorType>(Functor))); }

	/** The current value: the getter is called again on every access. */
	const ObjectType& Get() const
	{
		if (Getter.IsBound())
		{
			Value = Getter.Execute();
		}
		return Value;
	}
	const ObjectType& Get(const ObjectType& DefaultValue) const { return bIsSet ? Get() : DefaultValue; }

	void Set(const ObjectType& InValue)
	{
		Getter.Unbind();
		Value = InValue;
		bIsSet = true;
	}
	void Bind(const FGetter& InGetter)
	{
		Getter = InGetter;
		bIsSet = true;
	}
	template <typename FunctorType>
	void BindLambda(FunctorType&& Functor) { Bind(FGetter::CreateLambda(Forward<FunctorType>(Functor))); }
	template <typename SourceType, typename MethodType>
	void BindRaw(SourceType* InObject, MethodType InMethod) { Bind(FGetter::CreateRaw(InObject, InMethod)); }
	template <typename SourceType, typename MethodType>
	void BindUObject(SourceType* InObject, MethodType InMethod) { Bind(FGetter::CreateUObject(InObject, InMethod)); }
	template <typename SourceType, typename MethodType>
	void BindSP(SourceType&& InObject, MethodType InMethod) { Bind(FGetter::CreateSP(Forward<SourceType>(InObject), InMethod)); }

	bool IsSet() const { return bIsSet; }
	bool IsBound() const { return Getter.IsBound(); }
	const FGetter& GetBinding() const { return Getter; }

	/** Same fixed value, or bound to the same getter. */
	bool IdenticalTo(const TAttribute& Other) const
	{
		if (IsBound() || Other.IsBound())
		{
			return IsBound() && Other.IsBound() && Getter.GetHandle() == Other.Getter.GetHandle();
		}
		return bIsSet == Other.bIsSet && (!bIsSet || Value == Other.Value);
	}

private:
	// Holds the last value read from the getter so Get can hand out a reference.
	mutable ObjectType Value = ObjectType();
	FGetter Getter;
	bool bIsSet = false;
};

template <typename T, typename FunctorType>
TAttribute<T> MakeAttributeLambda(FunctorType&& Functor)
{
	return TAttribute<T>::Create(typename TAttribute<T>::FGetter::CreateLambda(Forward<FunctorType>(Functor)));
}
template <typename T, typename SourceType>
TAttribute<T> MakeAttributeRaw(SourceType* InObject, T (SourceType::*InMethod)() const)
{
	return TAttribute<T>::Create(TAttribute<T>::FGetter::CreateRaw(InObject, InMethod));
}
template <typename T, typename SourceType>
TAttribute<T> MakeAttributeSP(SourceType* InObject, T (SourceType::*InMethod)() const)
{
	return TAttribute<T>::Create(TAttribute<T>::FGetter::CreateSP(InObject, InMethod));
}
template <typename T, typename SourceType, ESPMode Mode>
TAttribute<T> MakeAttributeSP(const TSharedRef<SourceType, Mode>& InObject, T (SourceType::*InMethod)() const)
{
	return TAttribute<T>::Create(TAttribute<T>::FGetter::CreateSP(InObject, InMethod));
}
template <typename T, typename SourceType>
TAttribute<T> MakeAttributeUObject(SourceType* InObject, T (SourceType::*InMethod)() const)
{
	return TAttribute<T>::Create(TAttribute<T>::FGetter::CreateUObject(InObject, InMethod));
}
