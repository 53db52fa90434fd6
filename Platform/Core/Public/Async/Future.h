// TFuture, TSharedFuture and TPromise: a value that another thread delivers later. Dropping a
// future never waits; a promise dropped without a value completes its future as broken, so
// waiters wake (reading a broken future's value is a programming error).
#pragma once

#include <memory>
#include <type_traits>
#include "HAL/Platform.h"
#include "Misc/Optional.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"

struct FTimespan;

namespace UE::Core::Private
{
	/** Completion, waiting and the continuation, shared by every result type. */
	class CORE_API FFutureStateBase
	{
	public:
		FFutureStateBase();
		virtual ~FFutureStateBase();
		FFutureStateBase(const FFutureStateBase&) = delete;
		FFutureStateBase& operator=(const FFutureStateBase&) = delete;

		bool IsComplete() const;
		/** Waits until complete; a negative time waits without limit. True when complete. */
		bool WaitFor(double Seconds) const;
		/** Runs once the state completes (at once, on this thread, when it already has). */
		void SetContinuation(TUniqueFunction<void()>&& Continuation);

	protected:
		/** Marks the state complete, wakes waiters and runs the continuation. */
		void MarkComplete();

	private:
		struct FImpl;
		FImpl* Impl;
	};

	template <typename ResultType>
	class TFutureState final : public FFutureStateBase
	{
		using FStored = std::conditional_t<std::is_void_v<ResultType>, bool, ResultType>;

	public:
		explicit TFutureState(TUniqueFunction<void()>&& InCompletionCallback = nullptr) : CompletionCallback(MoveTemp(InCompletionCallback)) {}

		template <typename... ArgTypes>
		void EmplaceResult(ArgTypes&&... Args)
		{
			checkf(!IsComplete(), TEXT("A promise was fulfilled twice"));
			Result.Emplace(Forward<ArgTypes>(Args)...);
			Finish();
		}

		/** Completes without a value (the promise went away unfulfilled). */
		void Abandon()
		{
			if (!IsComplete()) { Finish(); }
		}

		/** Complete, but without a value. */
		bool IsBroken() const { return IsComplete() && !Result.IsSet(); }

		FStored& GetResult()
		{
			WaitFor(-1.0);
			checkf(Result.IsSet(), TEXT("The future's promise was dropped without a value"));
			return Result.GetValue();
		}

	private:
		void Finish()
		{
			MarkComplete();
			if (CompletionCallback)
			{
				TUniqueFunction<void()> Callback = MoveTemp(CompletionCallback);
				Callback();
			}
		}

		TOptional<FStored> Result;
		TUniqueFunction<void()> CompletionCallback;
	};

	template <typename TimespanType>
	double TimespanToSeconds(const TimespanType& Span)
	{
		return (double)Span.GetTicks() / 10000000.0;
	}
}

template <typename ResultType> class TFuture;
template <typename ResultType> class TSharedFuture;
template <typename ResultType> class TPromise;

/** The read side shared by TFuture and TSharedFuture. */
template <typename ResultType>
class TFutureBase
{
public:
	bool IsValid() const { return State != nullptr; }
	bool IsReady() const { return State && State->IsComplete(); }
	/** Waits for the value; an invalid future returns at once. */
	void Wait() const
	{
		if (State) { State->WaitFor(-1.0); }
	}
	/** Waits at most the given time span; true when the value is there. */
	template <typename TimespanType, std::enable_if_t<std::is_same_v<TimespanType, FTimespan>, int> = 0>
	bool WaitFor(const TimespanType& Duration) const
	{
		return State && State->WaitFor(UE::Core::Private::TimespanToSeconds(Duration));
	}

protected:
	using FState = UE::Core::Private::TFutureState<ResultType>;

	TFutureBase() = default;
	explicit TFutureBase(std::shared_ptr<FState> InState) : State(MoveTemp(InState)) {}

	std::shared_ptr<FState> State;
};

/** A move-only handle on a value to come. */
template <typename ResultType>
class TFuture : public TFutureBase<ResultType>
{
	using Super = TFutureBase<ResultType>;
	template <typename> friend class TPromise;
	template <typename> friend class TFuture;

public:
	TFuture() = default;
	TFuture(TFuture&&) noexcept = default;
	TFuture& operator=(TFuture&&) noexcept = default;
	TFuture(const TFuture&) = delete;
	TFuture& operator=(const TFuture&) = delete;

	/** Waits for the value and answers it (for void, only waits). */
	decltype(auto) Get() const
	{
		checkf(this->State != nullptr, TEXT("Get on an invalid future"));
		if constexpr (std::is_void_v<ResultType>) { this->State->GetResult(); }
		else { return static_cast<const ResultType&>(this->State->GetResult()); }
	}

	/** Waits, then moves the value out; the future is invalid afterwards. */
	ResultType Consume()
	{
		checkf(this->State != nullptr, TEXT("Consume on an invalid future"));
		std::shared_ptr<typename Super::FState> Taken = MoveTemp(this->State);
		if constexpr (std::is_void_v<ResultType>) { Taken->GetResult(); }
		else { return MoveTemp(Taken->GetResult()); }
	}

	TSharedFuture<ResultType> Share() { return TSharedFuture<ResultType>(MoveTemp(this->State)); }

	/** Drops the handle without waiting. */
	void Reset() { this->State.reset(); }

	/** Calls Continuation(TFuture<ResultType>) once the value is there, on the thread that
	 *  delivers it (or at once); this future becomes invalid. */
	template <typename FuncType>
	auto Then(FuncType&& Continuation)
	{
		using FNext = std::invoke_result_t<FuncType&, TFuture<ResultType>>;
		checkf(this->State != nullptr, TEXT("Then on an invalid future"));
		auto Promise = std::make_shared<TPromise<FNext>>();
		TFuture<FNext> Next = Promise->GetFuture();
		std::shared_ptr<typename Super::FState> Held = this->State;
		this->State.reset();
		Held->SetContinuation([Held, Promise, Func = std::decay_t<FuncType>(Forward<FuncType>(Continuation))]() mutable
			{
				if (Held->IsBroken()) { return; } // the next promise goes away unfulfilled too
				TFuture<ResultType> Ready(Held);
				if constexpr (std::is_void_v<FNext>) { Func(MoveTemp(Ready)); Promise->SetValue(); }
				else { Promise->SetValue(Func(MoveTemp(Ready))); }
			});
		return Next;
	}

	/** Like Then, but the continuation takes the value itself. */
	template <typename FuncType>
	auto Next(FuncType&& Continuation)
	{
		return Then([Func = std::decay_t<FuncType>(Forward<FuncType>(Continuation))](TFuture<ResultType> Ready) mutable
			{
				if constexpr (std::is_void_v<ResultType>) { Ready.Consume(); return Func(); }
				else { return Func(Ready.Consume()); }
			});
	}

private:
	explicit TFuture(std::shared_ptr<typename Super::FState> InState) : Super(MoveTemp(InState)) {}
};

/** A copyable handle on a value to come; every copy reads the same value. */
template <typename ResultType>
class TSharedFuture : public TFutureBase<ResultType>
{
	using Super = TFutureBase<ResultType>;
	template <typename> friend class TFuture;

public:
	TSharedFuture() = default;

	decltype(auto) Get() const
	{
		checkf(this->State != nullptr, TEXT("Get on an invalid future"));
		if constexpr (std::is_void_v<ResultType>) { this->State->GetResult(); }
		else { return static_cast<const ResultType&>(this->State->GetResult()); }
	}
	void Reset() { this->State.reset(); }

private:
	explicit TSharedFuture(std::shared_ptr<typename Super::FState> InState) : Super(MoveTemp(InState)) {}
};

/** The write side: sets the value once; its future reads it. */
template <typename ResultType>
class TPromise
{
	using FState = UE::Core::Private::TFutureState<ResultType>;

public:
	TPromise() : State(std::make_shared<FState>()) {}
	/** The callback runs on the thread that sets the value, right after it is set. */
	explicit TPromise(TUniqueFunction<void()>&& CompletionCallback) : State(std::make_shared<FState>(MoveTemp(CompletionCallback))) {}
	TPromise(TPromise&& Other) noexcept = default;
	TPromise& operator=(TPromise&& Other) noexcept
	{
		if (this != &Other)
		{
			AbandonState();
			State = MoveTemp(Other.State);
			bFutureRetrieved = Other.bFutureRetrieved;
		}
		return *this;
	}
	TPromise(const TPromise&) = delete;
	TPromise& operator=(const TPromise&) = delete;
	~TPromise() { AbandonState(); }

	/** The future of this promise; may be taken once. */
	TFuture<ResultType> GetFuture()
	{
		checkf(State != nullptr && !bFutureRetrieved, TEXT("A promise's future may be taken once"));
		bFutureRetrieved = true;
		return TFuture<ResultType>(State);
	}

	template <typename... ArgTypes>
	void EmplaceValue(ArgTypes&&... Args)
	{
		checkf(State != nullptr, TEXT("SetValue on a moved-from promise"));
		State->EmplaceResult(Forward<ArgTypes>(Args)...);
	}

	template <typename R = ResultType, std::enable_if_t<std::is_void_v<R>, int> = 0>
	void SetValue() { EmplaceValue(true); }
	template <typename R = ResultType, std::enable_if_t<!std::is_void_v<R>, int> = 0>
	void SetValue(const R& Value) { EmplaceValue(Value); }
	template <typename R = ResultType, std::enable_if_t<!std::is_void_v<R>, int> = 0>
	void SetValue(R&& Value) { EmplaceValue(MoveTemp(Value)); }

private:
	void AbandonState()
	{
		if (State) { State->Abandon(); }
	}

	std::shared_ptr<FState> State;
	bool bFutureRetrieved = false;
};

/** A future that already holds its value. */
template <typename ResultType>
TFuture<std::decay_t<ResultType>> MakeFulfilledPromise(ResultType&& Value)
{
	TPromise<std::decay_t<ResultType>> Promise;
	Promise.SetValue(Forward<ResultType>(Value));
	return Promise.GetFuture();
}
