/*
 * Keeps two bounded stacks of named steps and uses a mode, set while an undo or redo runs, to
 * decide which stack a newly registered action joins. undo and redo pop a step, set the mode, hand
 * its name to the inverse through carried_, run the action and reset the mode. Each stack holds at
 * most kLevels steps, dropping the oldest.
 */
#include <letterpad/platform/ui/undo_manager.h>

#include <utility>

namespace platform {

namespace {
// Lets the name accessors return a reference when a stack is empty.
const std::string kNoName;
}

void NSUndoManager::push(std::vector<Step>& stack, Step step) {
    stack.push_back(std::move(step));
    // The 51st push drops the oldest step at the front.
    if (stack.size() > kLevels) {
        stack.erase(stack.begin());
    }
}

void NSUndoManager::registerUndo(Action action) {
    switch (mode_) {
        case Mode::Undoing:
            push(redo_, {std::move(action), carried_});
            break;
        case Mode::Redoing:
            push(undo_, {std::move(action), carried_});
            break;
        case Mode::Normal:
            // A fresh step starts unnamed until setActionName, and ends any redo history.
            push(undo_, {std::move(action), {}});
            redo_.clear();
            break;
    }
}

void NSUndoManager::setActionName(std::string name) {
    // While undoing, the step just registered sits on the redo stack; otherwise on the undo stack.
    auto& stack = mode_ == Mode::Undoing ? redo_ : undo_;
    if (!stack.empty()) {
        stack.back().name = std::move(name);
    }
}

void NSUndoManager::undo() {
    // Refused while another undo or redo runs, so an action cannot recurse into the manager.
    if (undo_.empty() || mode_ != Mode::Normal) {
        return;
    }
    Step step = std::move(undo_.back());
    undo_.pop_back();
    mode_ = Mode::Undoing;
    carried_ = step.name;
    step.action();
    mode_ = Mode::Normal;
}

void NSUndoManager::redo() {
    if (redo_.empty() || mode_ != Mode::Normal) {
        return;
    }
    Step step = std::move(redo_.back());
    redo_.pop_back();
    mode_ = Mode::Redoing;
    carried_ = step.name;
    step.action();
    mode_ = Mode::Normal;
}

const std::string& NSUndoManager::undoActionName() const {
    return undo_.empty() ? kNoName : undo_.back().name;
}

const std::string& NSUndoManager::redoActionName() const {
    return redo_.empty() ? kNoName : redo_.back().name;
}

std::string NSUndoManager::undoMenuItemTitle() const {
    return undoActionName().empty() ? "Undo" : "Undo " + undoActionName();
}

std::string NSUndoManager::redoMenuItemTitle() const {
    return redoActionName().empty() ? "Redo" : "Redo " + redoActionName();
}

void NSUndoManager::removeAllActions() {
    undo_.clear();
    redo_.clear();
}

}  // namespace platform
