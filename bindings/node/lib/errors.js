'use strict';
// The package's errors: each with Node's kind of code and a message of one line.

function error(Type, code, message, options) {
    const failure = new Type(message, options);
    failure.code = code;
    return failure;
}

module.exports = { error };
