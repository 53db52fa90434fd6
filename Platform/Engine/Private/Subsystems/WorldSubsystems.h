// The world subsystems of each world, kept beside the worlds.
#pragma once

#include "CoreMinimal.h"

class UClass;
class UWorld;
class UWorldSubsystem;

struct FWorldSubsystems
{
	/** Makes the instances the world's type supports that it does not have yet, initialised in class order. */
	static void Ensure(UWorld& World);
	/** The world's instance of the class (made now when the class supports the world), or null. */
	static UWorldSubsystem* Find(const UWorld& World, UClass* Class);
	static void ForEach(const UWorld& World, TFunctionRef<void(UWorldSubsystem&)> Visit);
	/** Deinitialises the world's instances, newest first, and forgets them. */
	static void Deinitialize(const UWorld& World);
};
