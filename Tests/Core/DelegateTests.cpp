// Single-cast and multicast delegates: the kinds of binding, weak bindings, handles, and changes
// to a multicast delegate while it broadcasts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include "Delegates/Delegate.h"
#include "TeskuTestHelpers.h"

namespace
{
	DECLARE_DELEGATE_RetVal_TwoParams(int32, FAddDelegate, int32, int32);
	DECLARE_DELEGATE_OneParam(FNoteDelegate, const FString&);
	DECLARE_MULTICAST_DELEGATE_OneParam(FOnNumber, int32);
	DECLARE_TS_MULTICAST_DELEGATE_OneParam(FOnNumberTS, int32);
	// The dynamic macros take a name after each parameter type, so "int32, Value" declares one
	// parameter and not two.
	DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FOnDynamic, int32, Value, const FString&, Label);
	DECLARE_DYNAMIC_DELEGATE_RetVal_OneParam(int32, FDynamicTwice, int32, Value);

	int32 AddStatic(int32 A, int32 B) { return A + B; }

	// Gives the tests member functions to bind and records the calls in Seen. CreateSP() with a
	// plain pointer needs the TSharedFromThis base to find the owner.
	struct FListener : TSharedFromThis<FListener>
	{
		TArray<FString> Seen;
		int32 Offset = 0;

		int32 Add(int32 A, int32 B) { return A + B + Offset; }
		// Multiplies where Add() sums, so the result tells which of the two was called: 5 and 3
		// give 15 here.
		int32 AddConst(int32 A, int32 B) const { return A * B; }
		void Note(const FString& Text) { Seen.Add(Text); }
		void NoteWithPayload(const FString& Text, int32 Extra) { Seen.Add(FString::Printf(TEXT("%s+%d"), *Text, Extra)); }
		void OnNumber(int32 Value) { Seen.Add(FString::FromInt(Value)); }
		void OnDynamic(int32 Value, const FString& Label) { Seen.Add(FString::Printf(TEXT("%s=%d"), *Label, Value)); }
		int32 Twice(int32 Value) { return Value * 2; }
	};
}

TEST(Delegate, EachKindOfBindingCallsThrough)
{
	FListener Listener;
	// Only this object has an offset, so the results also tell which object was called: 5 + 3 +
	// 100 = 108 here, but 1 + 2 = 3 on the shared one.
	Listener.Offset = 100;
	TSharedRef<FListener> Shared = MakeShared<FListener>();

	EXPECT_EQ(FAddDelegate::CreateLambda([](int32 A, int32 B) { return A - B; }).Execute(5, 3), 2);
	EXPECT_EQ(FAddDelegate::CreateStatic(&AddStatic).Execute(5, 3), 8);
	EXPECT_EQ(FAddDelegate::CreateRaw(&Listener, &FListener::Add).Execute(5, 3), 108);
	EXPECT_EQ(FAddDelegate::CreateRaw(&Listener, &FListener::AddConst).Execute(5, 3), 15);
	EXPECT_EQ(FAddDelegate::CreateSP(Shared, &FListener::Add).Execute(1, 2), 3);
	EXPECT_EQ(FAddDelegate::CreateSP(&Shared.Get(), &FListener::Add).Execute(1, 1), 2) << "from a TSharedFromThis object";
	EXPECT_EQ(FAddDelegate::CreateUObject(&Listener, &FListener::Add).Execute(0, 0), 100);
	EXPECT_EQ(FAddDelegate::CreateWeakLambda(&Listener, [](int32 A, int32 B) { return A * 10 + B; }).Execute(4, 2), 42);

	FNoteDelegate WithPayload;
	// Payload values given at binding time follow the arguments of the call: Execute("n") becomes
	// NoteWithPayload("n", 7). The lambda below gets its "!" in the same way.
	WithPayload.BindRaw(&Listener, &FListener::NoteWithPayload, 7);
	WithPayload.Execute(TEXT("n"));
	FNoteDelegate LambdaPayload = FNoteDelegate::CreateLambda([&](const FString& Text, const FString& Suffix) { Listener.Seen.Add(Text + Suffix); }, FString(TEXT("!")));
	LambdaPayload.Execute(TEXT("m"));
	EXPECT_EQ(Utf8(FString::Join(Listener.Seen, TEXT(","))), "n+7,m!");
}

TEST(Delegate, BoundStateHandlesAndCopies)
{
	FAddDelegate Empty;
	EXPECT_FALSE(Empty.IsBound());
	EXPECT_FALSE(Empty.GetHandle().IsValid());

	int32 Calls = 0;
	FSimpleDelegate Counter = FSimpleDelegate::CreateLambda([&Calls]() { ++Calls; });
	ASSERT_TRUE(Counter.IsBound());
	const FSimpleDelegate Copy = Counter;
	EXPECT_EQ(Copy.GetHandle(), Counter.GetHandle()) << "a copy names the same binding";
	EXPECT_TRUE(Copy.ExecuteIfBound());
	// Counter then refuses to run, so Calls stays at the 1 that came from Copy.
	Counter.Unbind();
	EXPECT_FALSE(Counter.IsBound());
	EXPECT_FALSE(Counter.ExecuteIfBound());
	EXPECT_EQ(Calls, 1);

	const FSimpleDelegate Other = FSimpleDelegate::CreateLambda([]() {});
	EXPECT_NE(Other.GetHandle(), Copy.GetHandle()) << "each binding gets its own id";
	FDelegateHandle Handle = Other.GetHandle();
	Handle.Reset();
	EXPECT_FALSE(Handle.IsValid());
}

TEST(Delegate, SharedPointerBindingIsNotCalledOnceTheObjectIsGone)
{
	TSharedPtr<FListener> Listener = MakeShared<FListener>();
	TWeakPtr<FListener> Watch = Listener;
	FNoteDelegate Note;
	Note.BindSP(Listener.ToSharedRef(), &FListener::Note);
	// The lambda captures a plain pointer, because a captured shared pointer would keep the object
	// alive and raise the count checked below. The pointer is not used after the object is gone,
	// since the delegate checks its weak reference first.
	FSimpleDelegate Lambda = FSimpleDelegate::CreateSPLambda(Listener.ToSharedRef(), [Raw = Listener.Get()]() { Raw->Seen.Add(TEXT("lambda")); });

	EXPECT_TRUE(Note.ExecuteIfBound(TEXT("first")));
	EXPECT_TRUE(Lambda.ExecuteIfBound());
	EXPECT_EQ(Listener->Seen.Num(), 2);
	EXPECT_EQ(Listener.GetSharedReferenceCount(), 1) << "the delegate holds the object weakly";

	Listener.Reset();
	EXPECT_FALSE(Watch.IsValid());
	EXPECT_FALSE(Note.IsBound());
	EXPECT_FALSE(Note.ExecuteIfBound(TEXT("second")));
	EXPECT_FALSE(Lambda.ExecuteIfBound());
}

TEST(Delegate, MoveOnlyPayloadsStayInTheBinding)
{
	TUniquePtr<int32> Value = MakeUnique<int32>(41);
	// Held cannot be copied, so neither can the lambda, and the delegate must store and move it
	// without asking for a copy.
	FSimpleDelegate Owner = FSimpleDelegate::CreateLambda([Held = MoveTemp(Value)]() { ++*Held; });
	FSimpleDelegate Moved = MoveTemp(Owner);
	EXPECT_TRUE(Moved.ExecuteIfBound());
}

TEST(MulticastDelegate, BroadcastCallsTheMostRecentlyAddedFirst)
{
	FOnNumber OnNumber;
	TArray<FString> Order;
	OnNumber.AddLambda([&](int32 V) { Order.Add(FString::Printf(TEXT("a%d"), V)); });
	OnNumber.AddLambda([&](int32 V) { Order.Add(FString::Printf(TEXT("b%d"), V)); });
	const FDelegateHandle Unbound = OnNumber.Add(FOnNumber::FDelegate());
	EXPECT_FALSE(Unbound.IsValid()) << "an unbound delegate adds nothing";
	OnNumber.Broadcast(1);
	EXPECT_EQ(Utf8(FString::Join(Order, TEXT(","))), "b1,a1");
}

TEST(MulticastDelegate, HandlersMayRemoveAndAddHandlersDuringBroadcast)
{
	FOnNumber OnNumber;
	TArray<FString> Order;
	// The handles are captured by reference because their values are known only after AddLambda()
	// has returned, while the lambda that uses them runs later.
	FDelegateHandle First;
	FDelegateHandle Self;
	First = OnNumber.AddLambda([&](int32) { Order.Add(TEXT("first")); });
	OnNumber.AddLambda([&](int32) { Order.Add(TEXT("second")); });
	// Runs first (added last): removes itself and a handler not yet called, and adds one.
	Self = OnNumber.AddLambda([&](int32)
		{
			Order.Add(TEXT("remover"));
			// The lambda goes on using its captures after removing itself, so the broadcast has to
			// keep the binding alive until the handler returns.
			EXPECT_TRUE(OnNumber.Remove(Self));
			EXPECT_TRUE(OnNumber.Remove(First));
			OnNumber.AddLambda([&](int32) { Order.Add(TEXT("added")); });
		});
	OnNumber.Broadcast(0);
	// "first" was removed before its turn, and "added" joined too late for this broadcast. In the
	// next one "added" is the newest handler, so it runs before "second".
	EXPECT_EQ(Utf8(FString::Join(Order, TEXT(","))), "remover,second");
	Order.Empty();
	OnNumber.Broadcast(0);
	EXPECT_EQ(Utf8(FString::Join(Order, TEXT(","))), "added,second");
	EXPECT_FALSE(OnNumber.Remove(Self)) << "already removed";
}

TEST(MulticastDelegate, RemoveAllClearAndWeakBindings)
{
	FOnNumber OnNumber;
	FListener Raw;
	TSharedPtr<FListener> Shared = MakeShared<FListener>();
	OnNumber.AddRaw(&Raw, &FListener::OnNumber);
	OnNumber.AddUObject(&Raw, &FListener::OnNumber);
	OnNumber.AddSP(Shared.ToSharedRef(), &FListener::OnNumber);
	int32 Lambdas = 0;
	// The third binding tied to Raw, after AddRaw() and AddUObject(). RemoveAll(&Raw) therefore
	// returns 3 and leaves the shared and static handlers.
	OnNumber.AddWeakLambda(&Raw, [&](int32) { ++Lambdas; });
	OnNumber.AddStatic([](int32) {});

	EXPECT_TRUE(OnNumber.IsBoundToObject(&Raw));
	OnNumber.Broadcast(3);
	EXPECT_EQ(Raw.Seen.Num(), 2);
	EXPECT_EQ(Shared->Seen.Num(), 1);
	EXPECT_EQ(OnNumber.RemoveAll(&Raw), 3);
	EXPECT_FALSE(OnNumber.IsBoundToObject(&Raw));

	TWeakPtr<FListener> Watch = Shared;
	// The multicast delegate holds the listener weakly, so this destroys it, and the next
	// broadcast has to pass over the expired binding.
	Shared.Reset();
	EXPECT_FALSE(Watch.IsValid());
	OnNumber.Broadcast(4);
	EXPECT_EQ(Raw.Seen.Num(), 2);
	EXPECT_EQ(Lambdas, 1);
	EXPECT_TRUE(OnNumber.IsBound()) << "the static handler is still there";
	OnNumber.Clear();
	EXPECT_FALSE(OnNumber.IsBound());
}

TEST(MulticastDelegate, CopiesAreIndependent)
{
	FOnNumber Original;
	int32 Calls = 0;
	const FDelegateHandle Handle = Original.AddLambda([&](int32) { ++Calls; });
	FOnNumber Copy = Original;
	// A copied delegate keeps the handles of its bindings, so Handle works on it too. Removing
	// there leaves the original's own list alone, hence one call in total.
	EXPECT_TRUE(Copy.Remove(Handle));
	Original.Broadcast(0);
	Copy.Broadcast(0);
	EXPECT_EQ(Calls, 1);
}

TEST(MulticastDelegate, ThreadSafeFormTakesHandlersFromManyThreads)
{
	FOnNumberTS OnNumber;
	std::atomic<int64> Sum{0};
	std::vector<std::thread> Threads;
	for (int32 Index = 0; Index < 8; ++Index)
	{
		Threads.emplace_back([&]()
			{
				for (int32 Round = 0; Round < 200; ++Round)
				{
					// A broadcast may also reach handlers that other threads have added at that
					// moment, so the sum has no exact value. It is at least 8 * 200 = 1600, one
					// for each broadcast's own handler.
					const FDelegateHandle Handle = OnNumber.AddLambda([&](int32 V) { Sum += V; });
					OnNumber.Broadcast(1);
					EXPECT_TRUE(OnNumber.Remove(Handle));
				}
			});
	}
	for (std::thread& Thread : Threads) { Thread.join(); }
	EXPECT_FALSE(OnNumber.IsBound());
	EXPECT_GE(Sum.load(), 8 * 200) << "each broadcast saw at least its own handler";
}

TEST(DynamicDelegate, DynamicBindingsByObjectAndFunction)
{
	FListener Listener;
	FOnDynamic OnDynamic;
	OnDynamic.AddDynamic(&Listener, &FListener::OnDynamic);
	OnDynamic.AddUniqueDynamic(&Listener, &FListener::OnDynamic);
	EXPECT_TRUE(OnDynamic.IsAlreadyBound(&Listener, &FListener::OnDynamic));
	OnDynamic.Broadcast(5, TEXT("five"));
	EXPECT_EQ(Utf8(FString::Join(Listener.Seen, TEXT(","))), "five=5") << "AddUniqueDynamic added no second binding";
	// A dynamic binding is identified by its object and function, so it can be removed without
	// keeping a handle.
	OnDynamic.RemoveDynamic(&Listener, &FListener::OnDynamic);
	EXPECT_FALSE(OnDynamic.IsAlreadyBound(&Listener, &FListener::OnDynamic));
	OnDynamic.Broadcast(6, TEXT("six"));
	EXPECT_EQ(Listener.Seen.Num(), 1);

	FDynamicTwice Twice;
	Twice.BindDynamic(&Listener, &FListener::Twice);
	EXPECT_EQ(Twice.Execute(21), 42);
}
