// TActorIterator: the actors of a world's levels of a class, in level order, leaving out those
// being destroyed. The list is taken when the iterator is made, so destroying while iterating is safe.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"

class ENGINE_API FActorIteratorBase
{
public:
	explicit operator bool() const { return Index < Actors.Num(); }
	AActor* operator*() const { return Actors[Index]; }
	AActor* operator->() const { return Actors[Index]; }

protected:
	FActorIteratorBase(const UWorld* World, const UClass* Class);
	void Advance();

	TArray<AActor*> Actors;
	int32 Index = 0;
};

class ENGINE_API FActorIterator : public FActorIteratorBase
{
public:
	explicit FActorIterator(const UWorld* World) : FActorIteratorBase(World, AActor::StaticClass()) {}
	FActorIterator& operator++() { Advance(); return *this; }
};

template <class T>
class TActorIterator : public FActorIteratorBase
{
public:
	explicit TActorIterator(const UWorld* World, TSubclassOf<T> Class = T::StaticClass()) : FActorIteratorBase(World, Class.Get()) {}
	T* operator*() const { return static_cast<T*>(FActorIteratorBase::operator*()); }
	T* operator->() const { return static_cast<T*>(FActorIteratorBase::operator*()); }
	TActorIterator& operator++() { Advance(); return *this; }
};

/** Range-for over a world's actors of a class: for (AActor* Actor : TActorRange<AActor>(World)). */
template <class T>
class TActorRange
{
public:
	explicit TActorRange(const UWorld* World, TSubclassOf<T> Class = T::StaticClass())
	{
		for (TActorIterator<T> It(World, Class); It; ++It) { Actors.Add(*It); }
	}
	auto begin() const { return Actors.begin(); }
	auto end() const { return Actors.end(); }

private:
	TArray<T*> Actors;
};
