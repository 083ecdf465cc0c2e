module vramtap/bindings/go/vramtap

go 1.19
