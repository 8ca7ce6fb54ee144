#pragma once

// Undo and redo of whole steps ("Paste", "Open", "Drop"). A step registers
// the action that takes it back; while that action runs (an undo), what it
// registers becomes the redo, and while a redo runs, an undo again. A new
// step clears the redo stack.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class NSUndoManager {
  public:
    using Action = std::function<void()>;

    // Registers the action that takes back the step just made.
    void registerUndo(Action action);
    // Names the step last registered: "Paste".
    void setActionName(std::string name);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void undo();
    void redo();

    const std::string& undoActionName() const;
    const std::string& redoActionName() const;
    // What a menu says: "Undo Paste", or "Undo" for an unnamed step.
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;

    void removeAllActions();

    // Steps kept before the oldest is forgotten.
    static constexpr std::size_t kLevels = 50;

  private:
    struct Step {
        Action action;
        std::string name;
    };
    enum class Mode { Normal, Undoing, Redoing };
    static void push(std::vector<Step>& stack, Step step);

    std::vector<Step> undo_;
    std::vector<Step> redo_;
    Mode mode_ = Mode::Normal;
    // The name the step being undone or redone hands to its inverse.
    std::string carried_;
};

}  // namespace platform
